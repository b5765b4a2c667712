#pragma once

#include "data/models/Subscriber.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The families of one line of a ration's summary, for its dialog: the name of
// the head of household and the ration card number. A ration may list 10,000
// families, so rows are made as the view scrolls to them.
class FamilyListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the ration details")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role
    {
        NameRole = Qt::UserRole + 1,
        CardRole
    };

    explicit FamilyListModel(QObject *parent = nullptr);

    void setFamilies(QList<Subscriber> families);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Subscriber> m_families;
};
