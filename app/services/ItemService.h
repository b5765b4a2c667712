#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "data/models/Item.h"
#include "services/TableService.h"

// The signed-in agent's materials, kept current by the backend's change feed.
// Rows come in the order the feed delivers them. When nobody was signed in, no
// feed is opened: the list is empty and ready from the start and never changes.
class ItemFeed : public QObject
{
    Q_OBJECT

public:
    bool isReady() const { return m_ready; }          // a list has arrived
    const QList<Item> &items() const { return m_items; }
    // The text of the feed's last failure; empty again once a list arrives.
    QString error() const { return m_error; }
    bool isLive() const { return m_live != nullptr; } // a change feed is open

Q_SIGNALS:
    // After each list and after each failure.
    void changed();

private:
    friend class ItemService;
    explicit ItemFeed(QObject *parent);
    void follow(sb::LiveList *live);
    void read();

    sb::LiveList *m_live = nullptr;
    QList<Item> m_items;
    QString m_error;
    bool m_ready = false;
};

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
