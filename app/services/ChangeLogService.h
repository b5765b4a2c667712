#pragma once

#include "services/TableService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// One entry of the change record (table change_log), as the backend wrote it.
struct ChangeEntry
{
    qint64 seq = 0;
    QDateTime at;           // UTC
    QString actorId;        // empty: no account (the server itself)
    QString installationId; // empty: not named
    QString table;
    QString rowId;
    QString action;       // insert, update, delete
    sb::Json before;      // null, or the row's fields before
    sb::Json after;       // null, or the row's fields after
    QString subscriberId; // the family it concerns, or empty
    QString rationId;     // the ration it concerns, or empty
};

// Which entries: any field left empty does not narrow.
struct ChangeFilter
{
    QString subscriberId;
    QString rationId;
    QDateTime from;       // from this time on
    QDateTime until;      // before this time
    QString search;       // a part of a family's name or card
    qint64 beforeSeq = 0; // the next page: entries numbered below
    int limit = 50;
};

// One page, newest first, with the families and rations it names as they
// stand now (a family or ration gone is not among them).
struct ChangePage
{
    struct Family
    {
        QString name;
        QString card;
    };
    struct Ration
    {
        QString number;
        QString date; // as stored: 2024-05-01T00:00:00
    };
    QList<ChangeEntry> entries;
    QHash<QString, Family> families;
    QHash<QString, Ration> rations;
};

// Whether the agent's chain is whole; else its first entry that does not fit.
struct ChainCheck
{
    bool ok = true;
    qint64 entries = 0;
    qint64 badSeq = 0;
    QString reason; // out_of_sequence, previous_hash, hash
};

// The only code that reads the change record. The backend writes it alone,
// with every change of the agent's data; it is never written from here.
class ChangeLogService : public TableService
{
    Q_OBJECT

public:
    explicit ChangeLogService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // One page of the signed-in agent's entries (get_change_history).
    QCoro::Task<ChangePage> history(ChangeFilter filter) const;
    // The agent's chain walked by the backend (check_change_log).
    QCoro::Task<ChainCheck> check() const;

    static ChangePage pageFrom(const sb::Json &answer);
};
