/*
 * Holds the current message and emits changed() on every show() and on a hide() that really hides
 * something.
 */
#include "presentation/components/MessageBar.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace {
// Turns null when the bar is destroyed, so instance() makes a new one rather than return a
// dangling pointer.
QPointer<MessageBar> s_instance;
} // namespace

MessageBar::MessageBar(QObject *parent) : QObject(parent)
{
    // The latest one made is the one of the run (one per run; tests make a fresh one each).
    s_instance = this;
}

MessageBar::~MessageBar() = default;

MessageBar *MessageBar::instance()
{
    if (!s_instance)
        s_instance = new MessageBar(qApp);
    return s_instance;
}

MessageBar *MessageBarQml::create(QQmlEngine *, QJSEngine *)
{
    MessageBar *bar = MessageBar::instance();
    // Keeps the QML engine from deleting a bar that C++ code shares.
    QJSEngine::setObjectOwnership(bar, QJSEngine::CppOwnership);
    return bar;
}

void MessageBar::show(const QString &text, Kind kind, int durationMs)
{
    m_text = text;
    m_kind = kind;
    m_duration = durationMs > 0 ? durationMs : DefaultDuration;
    m_shown = true;
    ++m_serial;
    Q_EMIT changed();
}

void MessageBar::hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    Q_EMIT changed();
}

void MessageBar::expire(int serial)
{
    // An expiry for serial 1 does nothing once another show() has raised it to 2.
    if (serial == m_serial)
        hide();
}
