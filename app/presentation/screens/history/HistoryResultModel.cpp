/*
 * Presents one ration's results as a flat list that a search narrows without moving or copying the
 * results themselves. m_shown holds ascending positions in m_results, and every row is looked up
 * through it. setResults() replaces everything under a model reset, while setQuery() finds the new
 * positions with matching() and hands them to show(), which announces only the differing rows.
 * Both text indexes must stay in step with m_results, position for position.
 */
#include "presentation/screens/history/HistoryResultModel.h"

#include "data/SearchText.h"

#include <algorithm>
#include <iterator>

HistoryResultModel::HistoryResultModel(QObject *parent) : QAbstractListModel(parent) {}

int HistoryResultModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : count();
}

QVariant HistoryResultModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const history::HistoryResult &r = at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.family.headOfHouseholdName;
    case CardNumberRole:
        return r.family.rationCardNumber;
    case DeliveredRole:
        return r.delivered();
    case StatusRole:
        return history::deliveryStatus(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryResultModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {CardNumberRole, "cardNumber"},
        {DeliveredRole, "delivered"},
        {StatusRole, "status"},
    };
}

// Gives the matching positions in ascending order, as show() and the merging need. With `within`,
// only those positions are tested one by one; without it, the whole indexes are searched.
QList<int> HistoryResultModel::matching(const QList<int> *within) const
{
    QList<int> out;
    const auto keep = [this](int i) {
        // Names are held folded and cards as given, so a card is tried with the query both as
        // typed and folded: "A12" finds the cards "A12" and "a12".
        return m_query.isEmpty() || m_names.contains(i, m_queryLower) || m_cards.contains(i, m_query) ||
               m_cards.contains(i, m_queryLower);
    };
    if (within) {
        out.reserve(within->size());
        for (int i : *within)
            if (keep(i))
                out.append(i);
        return out;
    }
    if (m_query.isEmpty())
        return m_names.matching({});
    // Each index in one pass over its whole text; the rows found are merged.
    const auto merged = [](const QList<int> &a, const QList<int> &b) {
        QList<int> both;
        both.reserve(std::max(a.size(), b.size()));
        // Needs both lists sorted, and keeps a position found in both once: 1, 4 and 4, 7 give 1,
        // 4, 7.
        std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(both));
        return both;
    };
    out = merged(m_names.matching(m_queryLower), m_cards.matching(m_query));
    // For a query that folding leaves unchanged this pass would find the same cards again.
    if (m_query != m_queryLower)
        out = merged(out, m_cards.matching(m_queryLower));
    return out;
}

void HistoryResultModel::setResults(QList<history::HistoryResult> results, QList<QString> lowerNames)
{
    const int before = count();
    beginResetModel();
    m_results = std::move(results);
    // Ready-folded names are used only when there is one per result; otherwise each name is folded
    // here.
    const bool folded = lowerNames.size() == m_results.size();
    qsizetype names = 0, cards = 0;
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        // Counts one character more per text: names of 4 and 6 characters ask for 12.
        names += (folded ? lowerNames.at(i) : m_results.at(i).family.headOfHouseholdName).size() + 1;
        cards += m_results.at(i).family.rationCardNumber.size() + 1;
    }
    // Fresh indexes, as append() adds to what is there and positions must start again at 0.
    m_names = searchtext::Index(searchtext::Index::Texts::AsGiven);
    m_cards = searchtext::Index(searchtext::Index::Texts::AsGiven);
    m_names.reserve(m_results.size(), names);
    m_cards.reserve(m_results.size(), cards);
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        m_names.append(folded ? lowerNames.at(i)
                              : searchtext::fold(m_results.at(i).family.headOfHouseholdName));
        m_cards.append(m_results.at(i).family.rationCardNumber);
    }
    // The old positions belong to the old results, so the kept query searches everything anew.
    m_shown = matching(nullptr);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void HistoryResultModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    const QString lower = searchtext::fold(query);
    // Every family matching the longer query also matched the query it extends.
    const bool narrows = !m_query.isEmpty() && query.contains(m_query) && lower.contains(m_queryLower);
    m_query = query;
    m_queryLower = lower;
    show(matching(narrows ? &m_shown : nullptr));
}

void HistoryResultModel::show(QList<int> rows)
{
    // Rows are positions in one sorted list, so old and new shown lists share
    // a head and a tail; only the stretch between them changes.
    const int before = count();
    const qsizetype oldN = m_shown.size(), newN = rows.size();
    // Old 0, 2, 5, 9 and new 0, 5, 9 share a head of 1 and a tail of 2, so one row is removed at
    // row 1 and none inserted.
    qsizetype head = 0;
    while (head < oldN && head < newN && m_shown.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    // Stopping at the head keeps a row from being counted in both ends.
    while (tail < oldN - head && tail < newN - head &&
           m_shown.at(oldN - 1 - tail) == rows.at(newN - 1 - tail))
        ++tail;
    const qsizetype removed = oldN - head - tail;
    const qsizetype inserted = newN - head - tail;
    // Removal goes first: it leaves just head and tail, so the new rows go in at `head`. Each
    // change to m_shown must lie between its begin and end calls.
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_shown.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        // Head and tail are equal in both lists, so taking the whole list adds just the announced
        // rows.
        m_shown = std::move(rows);
        endInsertRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}
