#pragma once

#include "ChangeWording.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The entries of the change record shown, newest first, as they read
// (ChangeWording.h). A page read further is appended; a new filter replaces
// them all.
class ChangeEntryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the change record's screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role
    {
        TitleRole = Qt::UserRole + 1,
        KindRole,
        WhenRole,
        WhoRole,
        WhereRole,
        AboutRole,
        FieldsRole, // a list of {name, before, after, shown (styled text), plain}
    };

    explicit ChangeEntryModel(QObject *parent = nullptr);

    void setLines(QList<changewords::ChangeLine> lines);
    void append(const QList<changewords::ChangeLine> &lines);
    const QList<changewords::ChangeLine> &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<changewords::ChangeLine> m_lines;
};
