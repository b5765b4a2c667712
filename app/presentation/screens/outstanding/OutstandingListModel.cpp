/*
 * Holds the shown rows for the view and turns a new list into the smallest set of model signals.
 * setRows() matches old and new rows by position, then either resets the model or edits m_rows in
 * place; data() words the stored values for display as the view asks for them.
 */
#include "OutstandingListModel.h"

#include <QLocale>

namespace {
// Leaves out position, as it is called only for rows whose positions match. A field added to Row
// must be compared here too, or a change in it alone is neither stored nor announced.
bool same(const OutstandingListModel::Row &a, const OutstandingListModel::Row &b)
{
    return a.id == b.id && a.name == b.name && a.card == b.card && a.persons == b.persons &&
           a.receivedPart == b.receivedPart && a.owedText == b.owedText && a.toldAt == b.toldAt &&
           a.arrears == b.arrears;
}
} // namespace

OutstandingListModel::OutstandingListModel(QObject *parent) : QAbstractListModel(parent) {}

void OutstandingListModel::setRows(QList<Row> rows)
{
    const int before = int(m_rows.size());
    // Both lists ascend by position: one walk finds what left, what came and
    // what changed. A list replaced almost whole (another filter) is reset.
    int kept = 0;
    {
        qsizetype i = 0, j = 0;
        while (i < m_rows.size() && j < rows.size()) {
            if (m_rows[i].position == rows[j].position) {
                ++kept;
                ++i;
                ++j;
            } else if (m_rows[i].position < rows[j].position) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // With 10 old and 7 new rows the limit is 7 / 2 = 3: three shared positions are edited in
    // place, two cause a reset.
    if (m_rows.isEmpty() || rows.isEmpty() || kept < qMin(m_rows.size(), rows.size()) / 2) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        // Here i indexes m_rows as it is being edited, so it stays put after a removal and moves
        // past an insertion. Old positions 1, 3, 5 and new 1, 5, 6: row 1 is removed, then 6 is
        // inserted at row 2.
        qsizetype i = 0, j = 0;
        while (i < m_rows.size() || j < rows.size()) {
            if (j >= rows.size() || (i < m_rows.size() && m_rows[i].position < rows[j].position)) {
                beginRemoveRows({}, int(i), int(i));
                m_rows.removeAt(i);
                endRemoveRows();
            } else if (i >= m_rows.size() || rows[j].position < m_rows[i].position) {
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(i, rows[j]);
                endInsertRows();
                ++i;
                ++j;
            } else {
                if (!same(m_rows[i], rows[j])) {
                    m_rows[i] = rows[j];
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
                }
                ++i;
                ++j;
            }
        }
    }
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

int OutstandingListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OutstandingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case CardRole:
        return row.card;
    case PersonsRole:
        return row.persons;
    case StateRole:
        return row.receivedPart ? QStringLiteral("استلم جزءاً") : QStringLiteral("لم يستلم شيئاً");
    case PartRole:
        return row.receivedPart;
    case OwedRole:
        return row.owedText;
    case ToldRole:
        // U+200E is the left-to-right mark, which keeps the date and time in order within the
        // Arabic text.
        return row.toldAt.isValid() ? QStringLiteral("أُبلغت: \u200E") +
                                          QLocale(QLocale::Arabic)
                                              .toString(row.toldAt.toLocalTime(), QStringLiteral("d/M hh:mm"))
                                    : QString();
    case ArrearsRole:
        return row.arrears > 0 ? QStringLiteral("متأخرات: ") + QString::number(row.arrears) +
                                     QStringLiteral(" من حصص سابقة")
                               : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> OutstandingListModel::roleNames() const
{
    return {{NameRole, "name"},   {CardRole, "card"}, {PersonsRole, "persons"}, {StateRole, "state"},
            {PartRole, "partly"}, {OwedRole, "owed"}, {ToldRole, "told"},       {ArrearsRole, "arrears"}};
}
