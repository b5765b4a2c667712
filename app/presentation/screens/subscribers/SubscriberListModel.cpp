#include "presentation/screens/subscribers/SubscriberListModel.h"

#include "data/SearchText.h"

#include <algorithm>

SubscriberListModel::SubscriberListModel(QObject *parent) : QAbstractListModel(parent) {}

int SubscriberListModel::rowCount(const QModelIndex &parent) const
{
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

bool SubscriberListModel::matches(const Subscriber &s, const QString &lowerName) const
{
    return m_search.isEmpty() || lowerName.contains(m_searchLower) || s.rationCardNumber.contains(m_search) ||
           s.rationCardNumber.contains(m_searchLower);
}

qsizetype SubscriberListModel::shownAt(int sourceRow) const
{
    return std::lower_bound(m_shown.cbegin(), m_shown.cend(), sourceRow) - m_shown.cbegin();
}

QList<int> SubscriberListModel::matching(const QList<Subscriber> &source, const QList<QString> &lowerNames,
                                         const QString &search, const QString &searchLower,
                                         const QList<int> *within)
{
    QList<int> out;
    const auto keep = [&](int i) {
        return search.isEmpty() || lowerNames.at(i).contains(searchLower) ||
               source.at(i).rationCardNumber.contains(search) ||
               source.at(i).rationCardNumber.contains(searchLower);
    };
    if (within) {
        out.reserve(within->size());
        for (int i : *within)
            if (keep(i))
                out.append(i);
    } else {
        out.reserve(source.size());
        for (int i = 0; i < int(source.size()); ++i)
            if (keep(i))
                out.append(i);
    }
    return out;
}

void SubscriberListModel::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    const QString lower = searchtext::fold(text);
    // Every family matching the longer text also matched the text it extends.
    const bool narrows = !m_search.isEmpty() && text.contains(m_search) && lower.contains(m_searchLower);
    m_search = text;
    m_searchLower = lower;
    QList<int> shown =
        matching(m_source, m_lowerNames, m_search, m_searchLower, narrows ? &m_shown : nullptr);
    replace(nullptr, nullptr, std::move(shown));
}

void SubscriberListModel::setSource(QList<Subscriber> families)
{
    QList<QString> lower;
    lower.reserve(families.size());
    for (const Subscriber &s : families)
        lower.append(searchtext::fold(s.headOfHouseholdName));
    QList<int> shown = matching(families, lower, m_search, m_searchLower, nullptr);
    replace(&families, &lower, std::move(shown));
}

void SubscriberListModel::replace(QList<Subscriber> *source, QList<QString> *lowerNames, QList<int> newShown)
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
        m_lowerNames = std::move(*lowerNames);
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

// The shown rows hold source positions, so every change below also shifts the
// positions after it; at 10,000 families that is a pass over integers, far
// cheaper than filtering the whole source again.

void SubscriberListModel::insertSource(int row, const Subscriber &family)
{
    QString lower = searchtext::fold(family.headOfHouseholdName);
    const bool show = matches(family, lower);
    const qsizetype at = shownAt(row);
    if (show)
        beginInsertRows({}, int(at), int(at));
    m_source.insert(row, family);
    m_lowerNames.insert(row, std::move(lower));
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
    m_lowerNames.removeAt(row);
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
    QString lower = searchtext::fold(family.headOfHouseholdName);
    const bool show = matches(family, lower);
    const qsizetype at = shownAt(row);
    const bool shown = at < m_shown.size() && m_shown.at(at) == row;
    if (shown && show) {
        m_source[row] = family;
        m_lowerNames[row] = std::move(lower);
        Q_EMIT dataChanged(index(int(at)), index(int(at)));
        return;
    }
    if (shown)
        beginRemoveRows({}, int(at), int(at));
    else if (show)
        beginInsertRows({}, int(at), int(at));
    m_source[row] = family;
    m_lowerNames[row] = std::move(lower);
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
    QString lower = searchtext::fold(family.headOfHouseholdName);
    const bool show = matches(family, lower);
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
        m_lowerNames.move(from, to);
        m_lowerNames[to] = std::move(lower);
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
