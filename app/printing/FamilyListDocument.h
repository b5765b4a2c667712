#pragma once

#include "data/models/FilterOption.h"
#include "data/models/Subscriber.h"
#include "printing/PrintDocument.h"

#include <QDate>
#include <QList>
#include <QString>

namespace printing {

// The family list on A4: a title chosen by the filter, the search text under
// it when there is one, then a five-column table (the position, the ration card
// number, the head of household, the phone, the persons) whose header row
// starts every page, and a dated footer on every page. Right to left, Cairo.
class FamilyListDocument : public PrintDocument
{
public:
    FamilyListDocument(QList<Subscriber> families, FilterOption filter, QString searchText,
                       QDate today = QDate::currentDate());

    static QString titleFor(FilterOption filter);
    QString title() const { return titleFor(m_filter); }

    QPageLayout pageLayout() const override;
    QString jobName() const override { return title() + QStringLiteral(".pdf"); }
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

    // Pages of the last paint() (for the caller's own figures).
    int pageCount() const { return m_pages; }

private:
    QList<Subscriber> m_families;
    FilterOption m_filter;
    QString m_search;
    QDate m_today;
    mutable int m_pages = 0;
};

} // namespace printing
