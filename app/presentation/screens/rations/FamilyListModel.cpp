/*
 * Serves a list of families to a view as flat rows with two roles, name and card. setFamilies
 * replaces the whole list inside a model reset, and data reads each row on demand.
 */
#include "FamilyListModel.h"

FamilyListModel::FamilyListModel(QObject *parent) : QAbstractListModel(parent) {}

void FamilyListModel::setFamilies(QList<Subscriber> families)
{
    beginResetModel();
    m_families = std::move(families);
    endResetModel();
    Q_EMIT countChanged();
}

int FamilyListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_families.size());
}

QVariant FamilyListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_families.size())
        return {};
    const Subscriber &family = m_families.at(index.row());
    switch (role) {
    case NameRole:
        return family.headOfHouseholdName;
    case CardRole:
        return family.rationCardNumber;
    default:
        return {};
    }
}

QHash<int, QByteArray> FamilyListModel::roleNames() const
{
    return {{NameRole, "name"}, {CardRole, "card"}};
}
