#pragma once

// A live list turned into records for a screen: each change of the list is
// decoded once (that one row) and announced as one row signal, with indexes
// among the records the screen keeps, so that a list model can follow it
// without reading the whole list again.
//
// Every signal fires after records() shows what it announces.

#include "services/backend/SupabaseClient.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class LiveFeedBase : public QObject
{
    Q_OBJECT

public:
    // A first list has arrived, or there is nothing to follow. A list the
    // decoder refused counts as arrived: error() then says why.
    bool isReady() const { return m_ready; }
    // The last failure: a read of the feed, or a row the decoder refused.
    // Empty again once a whole list is read.
    QString error() const { return m_error; }
    bool isLive() const { return m_live != nullptr; } // a change feed is open

Q_SIGNALS:
    void reset();                        // records replaced as a whole
    void inserted(int row);              // one record inserted at row
    void removed(int row);               // the record at row removed
    void moved(int from, int to);        // taken out at `from`, now at `to`, and replaced
    void updated(int row);               // replaced in place
    void failed(const QString &message); // records stay as they were
    // After each of the above, once their receivers ran: for lists small
    // enough to take whole, and for what depends on the list as a whole.
    void changed();

protected:
    explicit LiveFeedBase(QObject *parent);
    // Starts following `live` (made a child of the feed); nullptr: an empty
    // list, ready at once. Called by the derived constructor, once its
    // virtuals are in place.
    void follow(sb::LiveList *live);

    // The records, kept by the typed feed. Decoders throw on a refused row.
    // Decodes every row and replaces the records only when all decoded.
    virtual void decodeAll(const sb::Json &rows, std::vector<char> &kept) = 0;
    // Decodes one row into a slot the next call below consumes; returns whether it is kept.
    virtual bool decodeOne(const sb::Json &row) = 0;
    virtual void insertDecoded(int row) = 0;
    virtual void replaceDecoded(int row) = 0;
    virtual void moveDecoded(int from, int to) = 0;
    virtual void removeRecord(int row) = 0;

private:
    void readAll();
    void apply(const sb::RowChange &change);
    void refuse(const QString &message);
    int keptBefore(int liveRow) const;

    QPointer<sb::LiveList> m_live;
    std::vector<char> m_kept; // per row of the live list: is it among the records
    bool m_ready = false;
    bool m_stale = false; // a row was refused: the records no longer follow the list
    QString m_error;
};

// Changes of a table's rows without the rows, for what reads its own figures
// again when any of them changes.
class ChangeFeed : public QObject
{
    Q_OBJECT

public:
    // Follows `live` (a feed of SupabaseClient::stream with readRows false,
    // made a child of this one); nullptr: nothing to follow, never changes.
    ChangeFeed(sb::LiveList *live, QObject *parent);
    bool isJoined() const; // the feed is open: a change from now on is told

Q_SIGNALS:
    // A row changed, on this computer or another, or the feed was (re)joined
    // and changes made meanwhile may have been missed.
    void changed();

private:
    QPointer<sb::LiveList> m_live;
};

template <class Record> class LiveFeed : public LiveFeedBase
{
public:
    using Decode = std::function<Record(const sb::Json &row)>; // may throw (RecordError / sb::BackendError)
    using Keep = std::function<bool(const Record &)>;          // records not kept are not in records()

    // live == nullptr: nobody signed in; ready at once with an empty list
    // (reset emitted queued), never changes. Keep empty: every record is kept.
    LiveFeed(sb::LiveList *live, Decode decode, Keep keep, QObject *parent)
        : LiveFeedBase(parent), m_decode(std::move(decode)), m_keep(std::move(keep))
    {
        follow(live);
    }

    const QList<Record> &records() const { return m_records; }

protected:
    void decodeAll(const sb::Json &rows, std::vector<char> &kept) override
    {
        QList<Record> out;
        kept.clear();
        if (rows.is_array()) {
            out.reserve(qsizetype(rows.size()));
            kept.reserve(rows.size());
            for (const sb::Json &row : rows) {
                Record r = m_decode(row);
                const bool keep = !m_keep || m_keep(r);
                kept.push_back(keep);
                if (keep)
                    out.append(std::move(r));
            }
        }
        m_records = std::move(out);
    }
    bool decodeOne(const sb::Json &row) override
    {
        m_slot = m_decode(row);
        return !m_keep || m_keep(*m_slot);
    }
    void insertDecoded(int row) override { m_records.insert(row, take()); }
    void replaceDecoded(int row) override { m_records[row] = take(); }
    void moveDecoded(int from, int to) override
    {
        m_records.move(from, to);
        m_records[to] = take();
    }
    void removeRecord(int row) override { m_records.removeAt(row); }

private:
    Record take()
    {
        Record r = std::move(*m_slot);
        m_slot.reset();
        return r;
    }

    Decode m_decode;
    Keep m_keep;
    QList<Record> m_records;
    std::optional<Record> m_slot;
};
