#include "presentation/screens/history/HistoryResultModel.h"

#include "data/SearchText.h"

HistoryResultModel::HistoryResultModel(QObject *parent) : QAbstractListModel(parent) {}

int HistoryResultModel::rowCount(const QModelIndex &parent) const
{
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

QList<int> HistoryResultModel::matching(const QList<int> *within) const
{
    QList<int> out;
    const auto keep = [this](int i) {
        const QString &card = m_results.at(i).family.rationCardNumber;
        return m_query.isEmpty() || m_lowerNames.at(i).contains(m_queryLower) || card.contains(m_query) ||
               card.contains(m_queryLower);
    };
    if (within) {
        out.reserve(within->size());
        for (int i : *within)
            if (keep(i))
                out.append(i);
    } else {
        out.reserve(m_results.size());
        for (int i = 0; i < int(m_results.size()); ++i)
            if (keep(i))
                out.append(i);
    }
    return out;
}

void HistoryResultModel::setResults(QList<history::HistoryResult> results, QList<QString> lowerNames)
{
    const int before = count();
    beginResetModel();
    m_results = std::move(results);
    if (lowerNames.size() == m_results.size()) {
        m_lowerNames = std::move(lowerNames);
    } else {
        m_lowerNames.clear();
        m_lowerNames.reserve(m_results.size());
        for (const history::HistoryResult &r : std::as_const(m_results))
            m_lowerNames.append(searchtext::fold(r.family.headOfHouseholdName));
    }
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
    qsizetype head = 0;
    while (head < oldN && head < newN && m_shown.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head &&
           m_shown.at(oldN - 1 - tail) == rows.at(newN - 1 - tail))
        ++tail;
    const qsizetype removed = oldN - head - tail;
    const qsizetype inserted = newN - head - tail;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_shown.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_shown = std::move(rows);
        endInsertRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}
