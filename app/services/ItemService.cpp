#include "services/ItemService.h"

#include <QCoroSignal>
#include <QMetaObject>

#include <memory>

namespace {
const QString itemsTable = QStringLiteral("items");
}

ItemFeed::ItemFeed(QObject *parent) : QObject(parent) {}

void ItemFeed::follow(sb::LiveList *live)
{
    m_live = live;
    connect(live, &sb::LiveList::rowsChanged, this, &ItemFeed::read);
    connect(live, &sb::LiveList::failed, this, [this](const QString &message) {
        m_error = message;
        Q_EMIT changed();
    });
}

void ItemFeed::read()
{
    try {
        m_items = Item::listFromSupabase(m_live->rows());
        m_error.clear();
    } catch (const sb::BackendError &e) {
        // A row the reader refuses fails this list as a whole, like the feed would.
        m_error = e.message();
    }
    m_ready = true;
    Q_EMIT changed();
}

ItemService::ItemService(sb::SupabaseClient *client, QObject *parent) : TableService(client, itemsTable, parent) {}

ItemFeed *ItemService::getItems(QObject *parent) const
{
    auto *feed = new ItemFeed(parent);
    const QString userId = currentUserId();
    if (userId.isEmpty()) {
        // Nobody to list for: one empty list, and nothing follows it.
        feed->m_ready = true;
        QMetaObject::invokeMethod(feed, &ItemFeed::changed, Qt::QueuedConnection);
        return feed;
    }
    sb::StreamSpec spec;
    spec.table = table();
    spec.filterColumn = QStringLiteral("user_id");
    spec.filterValue = userId;
    feed->follow(backend().stream(spec, feed));
    return feed;
}

QCoro::Task<QList<Item>> ItemService::currentItems() const
{
    std::unique_ptr<QObject> owner(new QObject);
    ItemFeed *feed = getItems(owner.get());
    while (!feed->isReady() && feed->error().isEmpty())
        co_await qCoro(feed, &ItemFeed::changed);
    if (!feed->error().isEmpty())
        throw sb::BackendError(0, feed->error());
    co_return feed->items();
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
