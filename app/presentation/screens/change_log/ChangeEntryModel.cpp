/*
 * Holds the worded change entries for a QML list and hands them out by role. The entries are
 * either replaced whole inside a model reset or lengthened at the end by a row insertion, and
 * countChanged follows both so that bindings on the count stay right. roleNames() gives the names
 * under which delegates reach what data() returns.
 */
#include "ChangeEntryModel.h"

#include <QVariantMap>

ChangeEntryModel::ChangeEntryModel(QObject *parent) : QAbstractListModel(parent) {}

void ChangeEntryModel::setLines(QList<changewords::ChangeLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
    Q_EMIT countChanged();
}

void ChangeEntryModel::append(const QList<changewords::ChangeLine> &lines)
{
    // An empty page must stop here: the last row below would come before the first.
    if (lines.isEmpty())
        return;
    // The last row is included: with 50 entries held and 50 more coming, rows 50 to 99 are
    // announced.
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + lines.size() - 1));
    m_lines.append(lines);
    endInsertRows();
    Q_EMIT countChanged();
}

int ChangeEntryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no entry has children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ChangeEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const changewords::ChangeLine &l = m_lines.at(index.row());
    switch (role) {
    case TitleRole:
        return l.title;
    case KindRole:
        return l.kind;
    case WhenRole:
        return l.when;
    case WhoRole:
        return l.who;
    case WhereRole:
        return l.where;
    case AboutRole:
        return l.about;
    case FieldsRole: {
        QVariantList fields;
        for (const changewords::FieldChange &f : l.fields)
            fields.append(QVariantMap{{QStringLiteral("name"), f.name},
                                      {QStringLiteral("before"), f.before},
                                      {QStringLiteral("after"), f.after},
                                      {QStringLiteral("shown"), changewords::styledText(f)},
                                      {QStringLiteral("plain"), changewords::plainText(f)}});
        return fields;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ChangeEntryModel::roleNames() const
{
    return {{TitleRole, "title"}, {KindRole, "kind"},   {WhenRole, "when"},    {WhoRole, "who"},
            {WhereRole, "where"}, {AboutRole, "about"}, {FieldsRole, "fields"}};
}
