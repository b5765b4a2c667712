#include "presentation/screens/subscribers/SubscriberListModel.h"

#include "data/OffThread.h"
#include "data/SearchText.h"

#include <QFutureWatcher>
#include <algorithm>
#include <iterator>

// ---- what a search looks at ---------------------------------------------

SubscriberListModel::SearchTexts SubscriberListModel::SearchTexts::of(const QList<Subscriber> &families)
{
    qsizetype names = 0, cards = 0;
    for (const Subscriber &s : families) {
        names += s.headOfHouseholdName.size() + 1;
        cards += s.rationCardNumber.size() + 1;
    }
    SearchTexts texts;
    texts.names.reserve(families.size(), names);
    texts.cards.reserve(families.size(), cards);
    for (const Subscriber &s : families) {
        texts.names.append(s.headOfHouseholdName);
        texts.cards.append(s.rationCardNumber);
    }
    return texts;
}

bool SubscriberListModel::SearchTexts::matches(int row, const Query &q) const
{
    return q.folded.isEmpty() || names.contains(row, q.folded) || cards.contains(row, q.typed) ||
           cards.contains(row, q.folded);
}

bool SubscriberListModel::familyMatches(const Subscriber &family, const Query &q)
{
    return q.folded.isEmpty() || searchtext::fold(family.headOfHouseholdName).contains(q.folded) ||
           family.rationCardNumber.contains(q.typed) || family.rationCardNumber.contains(q.folded);
}

QList<int> SubscriberListModel::SearchTexts::matching(const Query &q, const QList<int> *within) const
{
    if (within) {
        if (q.folded.isEmpty())
            return *within;
        QList<int> out;
        for (const int row : *within)
            if (matches(row, q))
                out.append(row);
        return out;
    }
    if (q.folded.isEmpty())
        return names.matching({});
    // Each text is searched in one pass over its whole index; the rows found
    // are merged.
    const auto merged = [](const QList<int> &a, const QList<int> &b) {
        QList<int> out;
        out.reserve(std::max(a.size(), b.size()));
        std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
        return out;
    };
    QList<int> out = merged(names.matching(q.folded), cards.matching(q.typed));
    if (q.typed != q.folded)
        out = merged(out, cards.matching(q.folded));
    return out;
}

void SubscriberListModel::SearchTexts::insert(int row, const Subscriber &family)
{
    names.insert(row, family.headOfHouseholdName);
    cards.insert(row, family.rationCardNumber);
}

void SubscriberListModel::SearchTexts::replace(int row, const Subscriber &family)
{
    names.replace(row, family.headOfHouseholdName);
    cards.replace(row, family.rationCardNumber);
}

void SubscriberListModel::SearchTexts::remove(int row)
{
    names.remove(row);
    cards.remove(row);
}

void SubscriberListModel::SearchTexts::move(int from, int to, const Subscriber &family)
{
    names.move(from, to, family.headOfHouseholdName);
    cards.move(from, to, family.rationCardNumber);
}

SubscriberListModel::SubscriberListModel(QObject *parent) : QAbstractListModel(parent) {}

int SubscriberListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant SubscriberListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Subscriber &s = at(index.row());
    switch (role) {
    case IdRole:
        return s.id;
    case Qt::DisplayRole:
    case NameRole:
        return s.headOfHouseholdName;
    case CardNumberRole:
        return s.rationCardNumber;
    case PersonsRole:
        return s.familySize();
    case SuspendedRole:
        return s.status == QLatin1String("suspended");
    case InDebtRole:
        return s.debtAmount > 0;
    case PhoneRole:
        return s.phone;
    case DebtRole:
        return s.debtAmount;
    default:
        return {};
    }
}

QHash<int, QByteArray> SubscriberListModel::roleNames() const
{
    return {
        {IdRole, "subscriberId"}, {NameRole, "name"},           {CardNumberRole, "cardNumber"},
        {PersonsRole, "persons"}, {SuspendedRole, "suspended"}, {InDebtRole, "inDebt"},
        {PhoneRole, "phone"},     {DebtRole, "debt"},
    };
}

QList<Subscriber> SubscriberListModel::shown() const
{
    QList<Subscriber> out;
    out.reserve(m_shown.size());
    for (int i : m_shown)
        out.append(m_source.at(i));
    return out;
}

// Binary search, which relies on `m_shown` being ascending. With {1, 4, 6}, row 4 gives 1, row 5
// gives 2 and row 9 gives 3. The result is where the row is or would go, so callers compare the
// entry there with the row to learn whether it is shown.
qsizetype SubscriberListModel::shownAt(int sourceRow) const
{
    return std::lower_bound(m_shown.cbegin(), m_shown.cend(), sourceRow) - m_shown.cbegin();
}

// ---- the search ----------------------------------------------------------

void SubscriberListModel::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    m_wanted = {text, searchtext::fold(text)};
    refilter();
}

void SubscriberListModel::dropScan()
{
    if (!m_scanRunning)
        return;
    ++m_scanSerial;
    m_scanRunning = false;
    m_sinceScan.clear();
}

void SubscriberListModel::refilter()
{
    if (m_wanted == m_shownFor) {
        // Back to the shown text before a search for another one ended.
        dropScan();
        Q_EMIT searchSettled();
        return;
    }
    // Every family matching the longer text also matched the text it extends.
    const bool narrows = m_wanted.narrows(m_shownFor);
    const qsizetype toLook = narrows ? m_shown.size() : m_source.size();
    if (m_wanted.folded.isEmpty() || toLook <= m_inPlaceUpTo) {
        dropScan();
        QList<int> rows = m_texts.matching(m_wanted, narrows ? &m_shown : nullptr);
        m_shownFor = m_wanted;
        replace(nullptr, nullptr, std::move(rows));
        Q_EMIT searchSettled();
        return;
    }
    startScan(narrows);
}

void SubscriberListModel::startScan(bool narrows)
{
    // Each search starts at once rather than after the one still running:
    // only the latest one's rows are ever shown.
    const quint64 serial = ++m_scanSerial;
    m_scanRunning = true;
    m_sinceScan.clear();
    m_scanSize = m_source.size();
    const SearchTexts texts = m_texts; // shared until the next change of the source
    const Query query = m_wanted;
    const QList<int> within = narrows ? m_shown : QList<int>();
    auto *watcher = new QFutureWatcher<QList<int>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, query] {
        watcher->deleteLater();
        scanEnded(serial, query, watcher->result());
    });
    watcher->setFuture(offThread(
        [texts, query, within, narrows] { return texts.matching(query, narrows ? &within : nullptr); }));
}

void SubscriberListModel::noteChange(Change::Kind kind, int from, int to)
{
    if (m_scanRunning)
        m_sinceScan.push_back({kind, from, to});
}

void SubscriberListModel::scanEnded(quint64 serial, const Query &query, const QList<int> &rows)
{
    if (serial != m_scanSerial || !m_scanRunning)
        return; // the text moved on, or a new source came
    m_scanRunning = false;
    QList<int> shown;
    if (m_sinceScan.empty()) {
        shown = rows;
    } else {
        // The search read the source as it was when it started: its rows
        // are carried through the changes made since, and the families
        // those changes touched are looked at again as they are now.
        enum : char
        {
            Hidden,
            Shown,
            Touched
        };
        std::vector<char> state(size_t(m_scanSize), Hidden);
        for (const int r : rows)
            state[size_t(r)] = Shown;
        for (const Change &c : m_sinceScan) {
            switch (c.kind) {
            case Change::Insert:
                state.insert(state.begin() + c.from, Touched);
                break;
            case Change::Remove:
                state.erase(state.begin() + c.from);
                break;
            case Change::Update:
                state[size_t(c.from)] = Touched;
                break;
            case Change::Move:
                state.erase(state.begin() + c.from);
                state.insert(state.begin() + c.to, Touched);
                break;
            }
        }
        m_sinceScan.clear();
        for (int i = 0; i < int(state.size()); ++i)
            if (state[size_t(i)] == Shown || (state[size_t(i)] == Touched && m_texts.matches(i, query)))
                shown.append(i);
    }
    m_shownFor = query;
    replace(nullptr, nullptr, std::move(shown));
    Q_EMIT searchSettled();
}

void SubscriberListModel::setSource(QList<Subscriber> families)
{
    SearchTexts texts = SearchTexts::of(families);
    // A search still running read the old list; the new one is searched here.
    dropScan();
    QList<int> shown = texts.matching(m_wanted);
    m_shownFor = m_wanted;
    replace(&families, &texts, std::move(shown));
    Q_EMIT searchSettled();
}

void SubscriberListModel::replace(QList<Subscriber> *source, SearchTexts *texts, QList<int> newShown)
{
    // Only the stretch between the common head and tail of the old and new
    // shown lists is removed and inserted: rows that stay keep their place and
    // their drawn rows, and a keystroke costs one removal and one insertion.
    const QList<Subscriber> &newSource = source ? *source : m_source;
    const int before = count();
    const qsizetype oldN = m_shown.size(), newN = newShown.size();
    const auto same = [&](qsizetype oldRow, qsizetype newRow) {
        return source ? m_source.at(m_shown.at(oldRow)).id == newSource.at(newShown.at(newRow)).id
                      : m_shown.at(oldRow) == newShown.at(newRow);
    };
    qsizetype head = 0;
    while (head < oldN && head < newN && same(head, head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head && same(oldN - 1 - tail, newN - 1 - tail))
        ++tail;
    const qsizetype removed = oldN - head - tail;
    const qsizetype inserted = newN - head - tail;

    // Between the removal and the insertion the kept rows are read from the new source.
    QList<int> kept = newShown.mid(0, head);
    kept += newShown.mid(newN - tail);
    if (removed > 0)
        beginRemoveRows({}, int(head), int(head + removed - 1));
    if (source) {
        m_source = std::move(*source);
        m_texts = std::move(*texts);
    }
    m_shown = std::move(kept);
    if (removed > 0)
        endRemoveRows();
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_shown = std::move(newShown);
        endInsertRows();
    }
    // A kept family may have changed (name, persons, debt, status).
    if (source && head > 0)
        Q_EMIT dataChanged(index(0), index(int(head - 1)));
    if (source && tail > 0)
        Q_EMIT dataChanged(index(int(newN - tail)), index(int(newN - 1)));
    if (count() != before)
        Q_EMIT countChanged();
}

// ---- one change of the source --------------------------------------------

// The shown rows hold source positions, so every change below also shifts the
// positions after it: a pass over integers, far cheaper than searching the
// whole source again.

void SubscriberListModel::insertSource(int row, const Subscriber &family)
{
    const bool show = familyMatches(family, m_shownFor);
    const qsizetype at = shownAt(row);
    if (show)
        beginInsertRows({}, int(at), int(at));
    m_source.insert(row, family);
    m_texts.insert(row, family);
    noteChange(Change::Insert, row);
    for (qsizetype k = at; k < m_shown.size(); ++k)
        ++m_shown[k];
    if (show) {
        m_shown.insert(at, row);
        endInsertRows();
        Q_EMIT countChanged();
    }
}

void SubscriberListModel::removeSource(int row)
{
    const qsizetype at = shownAt(row);
    const bool shown = at < m_shown.size() && m_shown.at(at) == row;
    if (shown)
        beginRemoveRows({}, int(at), int(at));
    m_source.removeAt(row);
    m_texts.remove(row);
    noteChange(Change::Remove, row);
    if (shown)
        m_shown.removeAt(at);
    for (qsizetype k = at; k < m_shown.size(); ++k)
        --m_shown[k];
    if (shown) {
        endRemoveRows();
        Q_EMIT countChanged();
    }
}

void SubscriberListModel::updateSource(int row, const Subscriber &family)
{
    const bool show = familyMatches(family, m_shownFor);
    const qsizetype at = shownAt(row);
    const bool shown = at < m_shown.size() && m_shown.at(at) == row;
    const auto rewrite = [&] {
        m_source[row] = family;
        m_texts.replace(row, family);
        noteChange(Change::Update, row);
    };
    if (shown && show) {
        rewrite();
        Q_EMIT dataChanged(index(int(at)), index(int(at)));
        return;
    }
    if (shown)
        beginRemoveRows({}, int(at), int(at));
    else if (show)
        beginInsertRows({}, int(at), int(at));
    rewrite();
    if (shown) {
        m_shown.removeAt(at);
        endRemoveRows();
        Q_EMIT countChanged();
    } else if (show) {
        m_shown.insert(at, row);
        endInsertRows();
        Q_EMIT countChanged();
    }
}

void SubscriberListModel::moveSource(int from, int to, const Subscriber &family)
{
    const bool show = familyMatches(family, m_shownFor);
    const qsizetype fromAt = shownAt(from);
    const bool shown = fromAt < m_shown.size() && m_shown.at(fromAt) == from;
    // Source positions of the other families once the move is done.
    const auto after = [from, to](int p) {
        p -= p > from ? 1 : 0;
        return p + (p >= to ? 1 : 0);
    };
    // Shown rows before the family's new place, counting the others only:
    // those before `to` when it moves up, those up to `to` when it moves down.
    const qsizetype toAt = to < from ? shownAt(to) : shownAt(to + 1) - (shown ? 1 : 0);
    const auto rewrite = [&] {
        m_source.move(from, to);
        m_source[to] = family;
        m_texts.move(from, to, family);
        noteChange(Change::Move, from, to);
        if (shown)
            m_shown.removeAt(fromAt);
        for (int &p : m_shown)
            p = after(p);
        if (show)
            m_shown.insert(toAt, to);
    };
    if (shown && show) {
        const bool moves = toAt != fromAt;
        if (moves)
            beginMoveRows({}, int(fromAt), int(fromAt), {}, int(toAt > fromAt ? toAt + 1 : toAt));
        rewrite();
        if (moves)
            endMoveRows();
        Q_EMIT dataChanged(index(int(toAt)), index(int(toAt)));
    } else if (shown) {
        beginRemoveRows({}, int(fromAt), int(fromAt));
        rewrite();
        endRemoveRows();
        Q_EMIT countChanged();
    } else if (show) {
        beginInsertRows({}, int(toAt), int(toAt));
        rewrite();
        endInsertRows();
        Q_EMIT countChanged();
    } else {
        rewrite();
    }
}
