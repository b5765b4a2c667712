#include "ItemsViewModel.h"

#include "AppObjects.h"
#include "data/QuotaText.h"
#include "presentation/ScreenGuard.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <optional>

ItemsViewModel::ItemsViewModel(QObject *parent) : QObject(parent), m_service(AppObjects::services()->items())
{
    subscribe();
}

void ItemsViewModel::setServices(Services *services)
{
    m_service = services->items();
    m_hasList = false;
    m_rows.clear();
    subscribe();
}

bool ItemsViewModel::loading() const
{
    return !m_hasList && m_error.isEmpty();
}

QString ItemsViewModel::error() const
{
    return m_error;
}

QString ItemsViewModel::subtitle(const Item &item)
{
    return QStringLiteral("حصة البالغ: ") + quota::format(item.adultQuota) + QLatin1Char(' ') + item.unit +
           QStringLiteral(" | حصة الطفل: ") + quota::format(item.childQuota) + QLatin1Char(' ') + item.unit;
}

void ItemsViewModel::subscribe()
{
    delete m_feed;
    m_error.clear();
    m_feed = m_service->getItems(this);
    connect(m_feed, &LiveFeedBase::changed, this, &ItemsViewModel::take);
    take();
}

void ItemsViewModel::take()
{
    if (!m_feed)
        return;
    if (!m_feed->error().isEmpty()) {
        m_error = m_feed->error();
    } else if (m_feed->isReady()) {
        m_error.clear();
        m_hasList = true;
        QVariantList rows;
        rows.reserve(m_feed->records().size());
        for (const Item &item : m_feed->records()) {
            rows.append(QVariantMap{
                {QStringLiteral("id"), item.id},
                {QStringLiteral("name"), item.name},
                {QStringLiteral("subtitle"), subtitle(item)},
                {QStringLiteral("item"), QVariant::fromValue(item)},
            });
        }
        m_rows = std::move(rows);
    }
    Q_EMIT changed();
}

void ItemsViewModel::deleteItem(const QString &id)
{
    runDelete(id);
}

QCoro::Task<> ItemsViewModel::runDelete(QString id)
{
    ScreenGuard guard(this);
    std::optional<QString> failure;
    try {
        co_await m_service->deleteItem(id);
    } catch (const sb::BackendError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return; // the list was closed meanwhile: no message
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحذف: ") + *failure);
        co_return;
    }
    AppObjects::messageBar()->success(QStringLiteral("تم حذف المادة بنجاح"));
    subscribe();
}
