#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

// Enter at the counter, for the whole window: on a focused button it presses
// that button (Qt 6.4 presses buttons with the space bar only); anywhere else
// inside an open dialog that no field took it from, it presses the dialog's
// main button. Forms handle their own Enter (their fields pass it on).
class WindowKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit WindowKeys(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

Q_SIGNALS:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QObject *openDialogFor(QQuickItem *focus) const;

    QPointer<QQuickWindow> m_window;
    bool m_delivering = false;
};
