#pragma once

#include "data/models/Item.h"
#include "services/LiveFeed.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

// The signed-in agent's materials, kept current by the backend's change feed,
// in the order the feed delivers them. When nobody was signed in, no feed is
// opened: the list is empty and ready from the start and never changes.
using ItemFeed = LiveFeed<Item>;

// The only code that reads and writes table `items` (the materials).
class ItemService : public TableService
{
    Q_OBJECT

public:
    explicit ItemService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The feed belongs to `parent`; destroying it closes the feed.
    ItemFeed *getItems(QObject *parent) const;
    // The first list of a fresh feed, for callers that need the materials once.
    QCoro::Task<QList<Item>> currentItems() const;

    // Inserts user_id, name, adultQuota, childQuota and unit; the backend gives id and created_at.
    QCoro::Task<> addItem(Item item);
    // Sets name, adultQuota, childQuota and unit of the row with the item's id; never the owner.
    QCoro::Task<> updateItem(Item item);
    QCoro::Task<> deleteItem(QString id);
};
