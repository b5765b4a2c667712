#include "RationsRecordViewModel.h"

#include "AppObjects.h"
#include "presentation/ScreenGuard.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <exception>
#include <optional>

RationsRecordViewModel::RationsRecordViewModel(QObject *parent)
    : QObject(parent), m_service(AppObjects::services()->rations())
{
}

void RationsRecordViewModel::setServices(Services *services)
{
    m_service = services->rations();
}

void RationsRecordViewModel::load()
{
    runLoad();
}

QVariant RationsRecordViewModel::rationAt(int index) const
{
    if (index < 0 || index >= m_rations.size())
        return {};
    return QVariant::fromValue(m_rations.at(index));
}

QCoro::Task<> RationsRecordViewModel::runLoad()
{
    ScreenGuard guard(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    Q_EMIT changed();

    QPointer<RationService> service = m_service;
    std::optional<QList<Ration>> loaded;
    QString failure;
    if (!service || service->currentUserId().isEmpty()) {
        failure = QStringLiteral("المستخدم غير مسجل");
    } else {
        try {
            auto task = service->rationsNewestFirst();
            loaded = co_await task;
        } catch (const sb::BackendError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!guard || m_closed || generation != m_generation)
        co_return;
    if (loaded) {
        m_rations = *loaded;
        m_rows.clear();
        m_rows.reserve(m_rations.size());
        for (const Ration &r : std::as_const(m_rations))
            m_rows.append(QVariantMap{
                {QStringLiteral("rationNumber"), r.rationNumber},
                {QStringLiteral("dateText"), r.rationDate.toString(QStringLiteral("yyyy-MM-dd"))}});
    } else {
        m_rations.clear();
        m_rows.clear();
        m_error = QStringLiteral("حدث خطأ: ") + failure;
    }
    m_loading = false;
    Q_EMIT changed();
}
