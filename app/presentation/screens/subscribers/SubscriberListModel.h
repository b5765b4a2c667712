#pragma once

#include "data/models/Subscriber.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The families on screen: a source list (already filtered and sorted) narrowed
// by the search text. Names folded for an Arabic search (searchtext::fold) are
// kept beside the source so that a keystroke only compares texts; a keystroke
// that extends the previous search only looks at the families still shown.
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
    QString searchText() const { return m_search; }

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

private:
    bool matches(const Subscriber &s, const QString &lowerName) const;
    qsizetype shownAt(int sourceRow) const; // first shown row at or after sourceRow
    void replace(QList<Subscriber> *source, QList<QString> *lowerNames, QList<int> newShown);
    static QList<int> matching(const QList<Subscriber> &source, const QList<QString> &lowerNames,
                               const QString &search, const QString &searchLower, const QList<int> *within);

    QList<Subscriber> m_source;
    QList<QString> m_lowerNames;
    QList<int> m_shown; // positions in m_source
    QString m_search;
    QString m_searchLower;
};
