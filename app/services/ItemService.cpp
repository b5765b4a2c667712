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

ItemService::ItemService(sb::SupabaseClient *client, QObject *parent)
    : QObject(parent), m_client(client ? client : sb::SupabaseClient::instance())
{
}

sb::SupabaseClient &ItemService::backend() const
{
    if (!m_client)
        throw sb::BackendError(0, QStringLiteral("no backend client"));
    return *m_client;
}

QString ItemService::currentUserId() const
{
    return m_client ? m_client->auth()->currentUserId() : QString();
}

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
    spec.table = itemsTable;
    spec.filterColumn = QStringLiteral("user_id");
    spec.filterValue = userId;
    feed->follow(m_client->stream(spec, feed));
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

QCoro::Task<> ItemService::addItem(Item item) const
{
    co_await backend().from(itemsTable).insert(item.toMapForInsert());
}

QCoro::Task<> ItemService::updateItem(Item item) const
{
    co_await backend().from(itemsTable).eq(QStringLiteral("id"), item.id.toStdString()).update(item.toMapForUpdate());
}

QCoro::Task<> ItemService::deleteItem(QString id) const
{
    co_await backend().from(itemsTable).eq(QStringLiteral("id"), id.toStdString()).remove();
}
