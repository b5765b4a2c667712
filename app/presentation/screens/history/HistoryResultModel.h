#pragma once

#include "data/SearchTextIndex.h"
#include "presentation/screens/history/HistoryReport.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The report's lines on screen: the results of one ration, narrowed by the
// search query. Folded names and card numbers are kept beside the results,
// each kind in one index searched in one pass, so that a keystroke only
// compares texts (100,000 results within a frame), and a keystroke removes and inserts only the
// stretch of rows that changed, so the rows that stay keep their delegates.
class HistoryResultModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the archive screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        NameRole = Qt::UserRole + 1,
        CardNumberRole,
        DeliveredRole,
        StatusRole,
    };
    Q_ENUM(Role)

    explicit HistoryResultModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_shown.size()); }
    qsizetype resultCount() const { return m_results.size(); }
    const history::HistoryResult &at(int row) const { return m_results.at(m_shown.at(row)); }
    QString query() const { return m_query; }

    // A new report (already sorted); the query stays. `lowerNames`, when
    // given, holds each family's name in lower case (made off the UI thread).
    void setResults(QList<history::HistoryResult> results, QList<QString> lowerNames = {});
    // The search query, already trimmed.
    void setQuery(const QString &query);

Q_SIGNALS:
    void countChanged();

private:
    QList<int> matching(const QList<int> *within) const;
    void show(QList<int> rows);

    QList<history::HistoryResult> m_results;
    searchtext::Index m_names{searchtext::Index::Texts::AsGiven}; // folded before they come
    searchtext::Index m_cards{searchtext::Index::Texts::AsGiven};
    QList<int> m_shown; // positions in m_results
    QString m_query;
    QString m_queryLower;
};
