/*
 * Keeps a list of decoded records in step with a live list of rows, of which some may be filtered
 * out. m_kept holds one flag per live row, and counting the flags before a row turns its live
 * index into a record index. readAll() replaces everything and apply() carries over a single
 * change; both alter the records before they emit. A row that fails to decode goes to refuse(),
 * which marks the feed stale, so that the next change leads to a full read.
 */
#include "services/LiveFeed.h"

#include <QMetaObject>
#include <algorithm>
#include <exception>

namespace {

QString describe(const std::exception &e)
{
    if (const auto *b = dynamic_cast<const sb::BackendError *>(&e))
        return b->message();
    return QString::fromStdString(e.what());
}

} // namespace

LiveFeedBase::LiveFeedBase(QObject *parent) : QObject(parent) {}

void LiveFeedBase::follow(sb::LiveList *live)
{
    if (!live) {
        m_ready = true;
        // follow() runs inside the constructor, when nobody can be connected yet; the queued call
        // lets the creator connect first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT reset();
                Q_EMIT changed();
            },
            Qt::QueuedConnection);
        return;
    }
    m_live = live;
    live->setParent(this);
    connect(live, &sb::LiveList::rowsReset, this, &LiveFeedBase::readAll);
    connect(live, &sb::LiveList::rowChanged, this, &LiveFeedBase::apply);
    connect(live, &sb::LiveList::failed, this, [this](const QString &message) {
        m_error = message;
        Q_EMIT failed(message);
        Q_EMIT changed();
    });
    // A list that is already there is taken once the caller has connected;
    // changes before that are ignored, as the list read then holds them.
    if (live->isReady())
        QMetaObject::invokeMethod(this, &LiveFeedBase::readAll, Qt::QueuedConnection);
}

void LiveFeedBase::readAll()
{
    if (!m_live)
        return;
    // Filled apart from m_kept: if decoding throws, the old flags still match the old records.
    std::vector<char> kept;
    try {
        decodeAll(m_live->rows(), kept);
    } catch (const std::exception &e) {
        // Ready even after a failure, so that a caller waiting for the first list stops waiting
        // and finds the error.
        m_ready = true;
        refuse(describe(e));
        return;
    }
    m_kept = std::move(kept);
    m_stale = false;
    m_ready = true;
    m_error.clear();
    Q_EMIT reset();
    Q_EMIT changed();
}

void LiveFeedBase::refuse(const QString &message)
{
    // A refused row fails the list as a whole, as a full decode would: the
    // records stay as they were and the next change reads everything again.
    m_stale = true;
    m_error = message;
    Q_EMIT failed(message);
    Q_EMIT changed();
}

// With the flags 1,0,1,1, live row 3 is record 2.
int LiveFeedBase::keptBefore(int liveRow) const
{
    return int(std::count(m_kept.begin(), m_kept.begin() + liveRow, char(1)));
}

void LiveFeedBase::apply(const sb::RowChange &change)
{
    if (!m_live || !m_ready)
        return;
    // While stale, the flags may no longer match the live rows, so a single change cannot be
    // placed.
    if (m_stale) {
        readAll();
        return;
    }
    const sb::Json &rows = m_live->rows();
    bool keep = false;
    if (change.kind != sb::RowChange::Removed) {
        // Decoded before m_kept is touched: a throw leaves flags and records in step with each
        // other.
        try {
            keep = decodeOne(rows.at(size_t(change.to)));
        } catch (const std::exception &e) {
            refuse(describe(e));
            return;
        }
    }
    switch (change.kind) {
    case sb::RowChange::Inserted: {
        m_kept.insert(m_kept.begin() + change.to, char(keep));
        if (!keep)
            return;
        const int row = keptBefore(change.to);
        insertDecoded(row);
        Q_EMIT inserted(row);
        Q_EMIT changed();
        return;
    }
    case sb::RowChange::Removed: {
        const bool was = m_kept.at(size_t(change.from));
        const int row = keptBefore(change.from);
        m_kept.erase(m_kept.begin() + change.from);
        if (!was)
            return;
        removeRecord(row);
        Q_EMIT removed(row);
        Q_EMIT changed();
        return;
    }
    // The old flag is taken out before `to` is counted. With the flags 1,0 and row 0 moving to 1,
    // `from` is 0 and `to` is 0 as well: the record only passed a hidden row, so it is replaced in
    // place and no move is announced.
    case sb::RowChange::Updated: {
        const bool was = m_kept.at(size_t(change.from));
        const int from = keptBefore(change.from);
        m_kept.erase(m_kept.begin() + change.from);
        const int to = keptBefore(change.to); // among the others: where it goes back in
        m_kept.insert(m_kept.begin() + change.to, char(keep));
        if (was && keep) {
            if (from == to) {
                replaceDecoded(to);
                Q_EMIT updated(to);
                Q_EMIT changed();
            } else {
                moveDecoded(from, to);
                Q_EMIT moved(from, to);
                Q_EMIT changed();
            }
        } else if (was) {
            removeRecord(from);
            Q_EMIT removed(from);
            Q_EMIT changed();
        } else if (keep) {
            insertDecoded(to);
            Q_EMIT inserted(to);
            Q_EMIT changed();
        }
        return;
    }
    }
}

ChangeFeed::ChangeFeed(sb::LiveList *live, QObject *parent) : QObject(parent), m_live(live)
{
    if (!live)
        return;
    live->setParent(this);
    connect(live, &sb::LiveList::rowsChanged, this, &ChangeFeed::changed);
}

// False without a list, and also once the list has been destroyed, since the QPointer is then
// null.
bool ChangeFeed::isJoined() const
{
    return m_live && m_live->isReady();
}
