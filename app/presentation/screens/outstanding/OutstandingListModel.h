#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The families of the open list as shown (searched and filtered), one row
// each. A reload after a delivery changes only the rows that changed: a row
// served in full is removed, one served in part is updated in place, so the
// list keeps its place while the agent works down it.
class OutstandingListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the open list")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    struct Row
    {
        int position = 0; // in the ration's families snapshot: the row's key
        QString id;
        QString name;
        QString card;
        int persons = 1;
        bool receivedPart = false;
        QString owedText; // what is still owed, material after material
        QDateTime toldAt; // when the family was last told of the ration; invalid: not told
        int arrears = 0;  // earlier rations the family is still owed from
    };

    enum Role
    {
        NameRole = Qt::UserRole + 1,
        CardRole,
        PersonsRole,
        StateRole,
        PartRole,
        OwedRole,
        ToldRole,
        ArrearsRole
    };

    explicit OutstandingListModel(QObject *parent = nullptr);

    // Replaces the rows by `rows` (ascending positions), announcing only what changed.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};
