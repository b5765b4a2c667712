#pragma once

#include <QObject>
#include <QQmlIncubationController>
#include <QTimer>

namespace sbui {

// Makes the objects of asynchronous loaders a few milliseconds at a time,
// back to the event loop in between. The window's own controller gives each
// turn two thirds of a frame when it draws on this thread, as the software
// renderer does; a turn and the frame drawn after it then overrun the frame,
// and a large page opening stutters.
class PacedIncubation : public QObject, public QQmlIncubationController
{
public:
    explicit PacedIncubation(QObject *parent = nullptr);

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    QTimer m_turn;
    int m_sliceMs;
};

} // namespace sbui
