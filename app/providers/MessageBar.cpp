#include "providers/MessageBar.h"

MessageBar::MessageBar(QObject *parent) : QObject(parent) {}

MessageBar::~MessageBar() = default;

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
    if (serial == m_serial)
        hide();
}
