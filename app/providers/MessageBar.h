#pragma once

#include <QObject>
#include <QString>

// The transient bar at the foot of the window. One bar at a time: a new bar
// replaces the current one. The view (MessageBarView.qml, placed once by the
// application root) draws it and hides it when its time is up.
//
// From QML:  MessageBar.failure("حدث خطأ: " + text)   MessageBar.hide()
// From C++:  messageBar()->success(QStringLiteral("تم الحفظ"));   (a view-model, on the bar it was given)
class MessageBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(int duration READ duration NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)
    // The bar's one button ("تراجع" after a delivery); empty: none.
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)

public:
    // Default: plain notices. Failure: red. Success: green. Warning: orange,
    // for a refusal or when nothing was done.
    enum Kind
    {
        Notice,
        Failure,
        Success,
        Warning
    };
    Q_ENUM(Kind)
    static constexpr int DefaultDuration = 4000; // ms

    explicit MessageBar(QObject *parent = nullptr);
    ~MessageBar() override;

    bool shown() const { return m_shown; }
    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }
    int duration() const { return m_duration; }
    int serial() const { return m_serial; }
    QString actionText() const { return m_actionText; }

    Q_INVOKABLE void show(const QString &text, MessageBar::Kind kind = Notice,
                          int durationMs = DefaultDuration);
    Q_INVOKABLE void notice(const QString &text, int durationMs = DefaultDuration)
    {
        show(text, Notice, durationMs);
    }
    Q_INVOKABLE void failure(const QString &text, int durationMs = DefaultDuration)
    {
        show(text, Failure, durationMs);
    }
    Q_INVOKABLE void success(const QString &text, int durationMs = DefaultDuration)
    {
        show(text, Success, durationMs);
    }
    Q_INVOKABLE void warning(const QString &text, int durationMs = DefaultDuration)
    {
        show(text, Warning, durationMs);
    }
    // A green bar with a button `actionText`; returns its serial, which
    // actionTriggered carries when the button is pressed before the bar goes.
    int successWithAction(const QString &text, const QString &actionText, int durationMs);
    // The button of the bar shown: actionTriggered(serial), then the bar goes.
    Q_INVOKABLE void triggerAction();
    // Removes the current bar at once.
    Q_INVOKABLE void hide();
    // The view's timer ran out for bar `serial`; a newer bar stays.
    Q_INVOKABLE void expire(int serial);

Q_SIGNALS:
    void changed();
    void actionTriggered(int serial);

private:
    bool m_shown = false;
    QString m_text;
    Kind m_kind = Notice;
    int m_duration = DefaultDuration;
    int m_serial = 0;
    QString m_actionText;
};
