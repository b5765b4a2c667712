/*
 * Keeps the state of one bar and raises a serial with each bar shown, so that expire() can tell
 * the late timer of a replaced bar from that of the current one.
 */
#include "providers/MessageBar.h"

MessageBar::MessageBar(QObject *parent) : QObject(parent) {}

MessageBar::~MessageBar() = default;

void MessageBar::show(const QString &text, Kind kind, int durationMs)
{
    m_text = text;
    m_kind = kind;
    m_duration = durationMs > 0 ? durationMs : DefaultDuration;
    m_shown = true;
    m_actionText.clear();
    ++m_serial;
    Q_EMIT changed();
}

int MessageBar::successWithAction(const QString &text, const QString &actionText, int durationMs)
{
    show(text, Success, durationMs);
    m_actionText = actionText;
    Q_EMIT changed();
    return m_serial;
}

void MessageBar::triggerAction()
{
    if (!m_shown || m_actionText.isEmpty())
        return;
    // Taken before hide(), whose changed() may lead a listener to show another bar and raise
    // m_serial.
    const int serial = m_serial;
    hide();
    Q_EMIT actionTriggered(serial);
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
    if (serial == m_serial)
        hide();
}
