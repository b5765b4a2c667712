/*
 * Reads the materials through a live feed and writes them with single queries. Each write emits
 * written() only after its awaited query has come back, so one that throws announces nothing.
 */
#include "services/ItemService.h"

#include <QCoroSignal>
#include <memory>

namespace {
const QString itemsTable = QStringLiteral("items");
}

ItemService::ItemService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, itemsTable, parent)
{
}

ItemFeed *ItemService::getItems(QObject *parent) const
{
    return new ItemFeed(watchOwnRows(), &Item::fromSupabase, {}, parent);
}

QCoro::Task<QList<Item>> ItemService::currentItems() const
{
    // Owns the feed for the length of this call: it is destroyed on return and on an exception
    // alike, which closes the feed.
    std::unique_ptr<QObject> owner(new QObject);
    ItemFeed *feed = getItems(owner.get());
    while (!feed->isReady() && feed->error().isEmpty())
        co_await qCoro(feed, &LiveFeedBase::changed);
    // Must come before the records are used: a feed that refused its first list is ready too, but
    // with an error.
    if (!feed->error().isEmpty())
        throw sb::BackendError(0, feed->error());
    co_return feed->records();
}

QCoro::Task<> ItemService::addItem(Item item)
{
    const sb::Json row = item.toMapForInsert();
    sb::Query q = query();
    co_await q.insert(row);
    Q_EMIT written();
}

QCoro::Task<> ItemService::updateItem(Item item)
{
    const sb::Json values = item.toMapForUpdate();
    sb::Query q = query();
    q.eq(QStringLiteral("id"), item.id.toStdString());
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> ItemService::deleteItem(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
