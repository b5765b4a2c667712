#include "startup/PacedIncubation.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace sbui {

PacedIncubation::PacedIncubation(QObject *parent) : QObject(parent)
{
    // A quarter of a frame: what is left of it stays for drawing.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_sliceMs = std::max(1, int(1000.0 / hz / 4));
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        incubateFor(m_sliceMs);
        if (incubatingObjectCount() > 0)
            m_turn.start();
    });
}

void PacedIncubation::incubatingObjectCountChanged(int count)
{
    if (count > 0 && !m_turn.isActive())
        m_turn.start();
}

} // namespace sbui
