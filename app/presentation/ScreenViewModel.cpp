#include "presentation/ScreenViewModel.h"

ScreenViewModel::ScreenViewModel(QObject *parent) : QObject(parent) {}

ScreenViewModel::~ScreenViewModel()
{
    // Steps still awaiting hold a QPointer, which tells them; this is for
    // anything that reads the flag during destruction.
    m_closed = true;
}

void ScreenViewModel::setServices(Services *services)
{
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
    startWhenReady();
}

void ScreenViewModel::setMessageBar(MessageBar *messageBar)
{
    if (m_messageBar == messageBar)
        return;
    const bool first = !m_messageBar;
    m_messageBar = messageBar;
    Q_EMIT messageBarChanged();
    // Another bar changes where messages go, not what the screen shows.
    if (first)
        startWhenReady();
}

void ScreenViewModel::screenClosed()
{
    m_closed = true;
}

void ScreenViewModel::classBegin()
{
    m_inQmlCreation = true;
}

void ScreenViewModel::componentComplete()
{
    m_inQmlCreation = false;
    startWhenReady();
}

void ScreenViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ScreenViewModel::startWhenReady()
{
    if (m_inQmlCreation || !m_services || !m_messageBar)
        return;
    start();
}

void ScreenViewModels::screenClosed(QObject *screen)
{
    if (!screen)
        return;
    if (auto *own = qobject_cast<ScreenViewModel *>(screen))
        own->screenClosed();
    const auto inside = screen->findChildren<ScreenViewModel *>();
    for (ScreenViewModel *model : inside)
        model->screenClosed();
}
