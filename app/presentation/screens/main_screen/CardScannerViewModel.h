#pragma once

#include "presentation/ScreenViewModel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

class QKeyEvent;

// A card scanner at the counter: a USB barcode or QR reader types the card's
// code and Enter, a few milliseconds per character, as a keyboard would. On the
// main screen, such a burst (at least four characters, each close behind the
// last, ended by Enter) looks the card up and opens its family; a person at
// the keyboard is never that fast for so long, and what he types goes on
// where it went. The characters still reach the focused field (the search
// shows the card); only the burst's Enter is taken. A field of a dialog, and
// every screen pushed over the main one, keep the keyboard to themselves.
class CardScannerViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The main screen (an item): the keys of its window are read while it shows.
    // Typed as an object for the QML linter of Qt 6.4, which does not know
    // the item type in this module's type description.
    Q_PROPERTY(QObject *screen READ screen WRITE setScreen NOTIFY screenChanged)
    // The main screen is the one shown (no screen pushed over it).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit CardScannerViewModel(QObject *parent = nullptr);
    ~CardScannerViewModel() override;

    // The longest pause between two characters of a scan, and the fewest
    // characters a scan has.
    static constexpr qint64 maxGapMs = 40;
    static constexpr int minLength = 4;

    QObject *screen() const { return m_screen; }
    void setScreen(QObject *screen);
    bool active() const { return m_active; }
    void setActive(bool active);

    // The card number a scanner's text stands for: trimmed, Arabic-Indic
    // digits (a keyboard set to Arabic) written as Latin ones, as cards are stored.
    static QString cardNumberOf(const QString &typed);

    // What a finished scan does: the family holding `card` is asked for and
    // opened, or the message bar says that none holds it.
    Q_INVOKABLE void openCard(const QString &card);

Q_SIGNALS:
    void screenChanged();
    void activeChanged();
    // The family of a scanned card, to be opened at the counter.
    void familyFound(const QVariant &subscriber);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> lookUp(QString card);
    qint64 timeOf(const QKeyEvent *key) const;
    bool focusInDialog() const;
    void reset();
    void followWindow(QQuickWindow *window);

    QPointer<QQuickItem> m_screen;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
    QString m_burst;
    qint64 m_lastAt = 0;
    QElapsedTimer m_clock;
};
