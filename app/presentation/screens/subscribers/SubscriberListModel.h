#pragma once

#include "data/SearchTextIndex.h"
#include "data/models/Subscriber.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

// The families on screen: a source list (already filtered and sorted) narrowed
// by the search text. Names and card numbers folded for an Arabic search are
// kept in an index beside the source, so a keystroke only compares texts; a
// keystroke that extends the previous search only looks at the families still
// shown. A search that must look at more families than a frame allows runs on
// the thread pool, and its rows replace the shown ones in one step when it
// ends (a result the text has moved on from is dropped).
class SubscriberListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the families screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        NameRole,
        CardNumberRole,
        PersonsRole,
        SuspendedRole,
        InDebtRole,
        PhoneRole,
        DebtRole,
    };
    Q_ENUM(Role)

    explicit SubscriberListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_shown.size()); }
    qsizetype sourceCount() const { return m_source.size(); }
    const Subscriber &at(int row) const { return m_source.at(m_shown.at(row)); }
    QList<Subscriber> shown() const;
    // The latest text asked for; the shown rows answer it unless searching().
    QString searchText() const { return m_search; }
    // A search still running on the thread pool.
    bool searching() const { return m_scanRunning; }
    // How many families a search may look at on this thread; above that it
    // runs on the thread pool. Set by tests and benchmarks.
    void setInPlaceUpTo(qsizetype families) { m_inPlaceUpTo = families; }
    // The texts kept for the search, for the benchmarks' bytes per family.
    qsizetype searchBytes() const { return m_texts.names.bytes() + m_texts.cards.bytes(); }

    // A new source list (in screen order). Rows that stay keep their place in
    // the view; only the changed stretch is removed and inserted.
    void setSource(QList<Subscriber> families);
    void setSearchText(const QString &text);

    // One change of the source list, in source positions, shown as one row
    // signal: the family may enter or leave the shown rows through the search,
    // so a move may show as an insertion or a removal, and an update as either.
    void insertSource(int row, const Subscriber &family);
    void removeSource(int row);
    void updateSource(int row, const Subscriber &family);
    // Taken out at `from`, put in at `to` of the list after the move, replaced by `family`.
    void moveSource(int from, int to, const Subscriber &family);

Q_SIGNALS:
    void countChanged();
    // The shown rows now answer searchText() (at once, or when a search on
    // the thread pool ended).
    void searchSettled();

private:
    // A search: the text as typed (a card number is matched as written, or
    // with the text's digits made Western), and folded (for the names).
    struct Query
    {
        QString typed;
        QString folded;
        bool operator==(const Query &) const = default;
        // Every family matching this one matches `wider`.
        bool narrows(const Query &wider) const
        {
            return !wider.folded.isEmpty() && typed.contains(wider.typed) && folded.contains(wider.folded);
        }
    };
    // What a search looks at, one entry per source row.
    struct SearchTexts
    {
        searchtext::Index names{searchtext::Index::Texts::Folded};
        searchtext::Index cards{searchtext::Index::Texts::AsGiven};

        static SearchTexts of(const QList<Subscriber> &families);
        bool matches(int row, const Query &q) const;
        // The rows matching `q`, ascending; with `within` only those of it.
        QList<int> matching(const Query &q, const QList<int> *within = nullptr) const;
        void insert(int row, const Subscriber &family);
        void replace(int row, const Subscriber &family);
        void remove(int row);
        void move(int from, int to, const Subscriber &family);
    };
    static bool familyMatches(const Subscriber &family, const Query &q);

    // A change of the source made while a search runs, replayed on its result.
    struct Change
    {
        enum Kind
        {
            Insert,
            Remove,
            Update,
            Move
        } kind;
        int from;
        int to;
    };

    qsizetype shownAt(int sourceRow) const; // first shown row at or after sourceRow
    void replace(QList<Subscriber> *source, SearchTexts *texts, QList<int> newShown);
    void refilter();
    void dropScan();
    void startScan(bool narrows);
    void scanEnded(quint64 serial, const Query &query, const QList<int> &rows);
    void noteChange(Change::Kind kind, int from, int to = -1);

    QList<Subscriber> m_source;
    SearchTexts m_texts;
    QList<int> m_shown; // positions in m_source
    QString m_search;   // as asked
    Query m_wanted;     // m_search
    Query m_shownFor;   // what the shown rows answer

    qsizetype m_inPlaceUpTo = 20000;
    bool m_scanRunning = false;
    qsizetype m_scanSize = 0;        // source rows when it started
    quint64 m_scanSerial = 0;        // of the latest search started; earlier ones are dropped
    std::vector<Change> m_sinceScan; // changes of the source since it started
};
