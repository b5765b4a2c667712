#pragma once

#include "printing/PrintDocument.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace printing {

// The change record on A4, as the screen shows it: a title (the whole record,
// a family's, a ration's), the filter under it, the agent's name and agency
// number, then one row per entry (newest first): when, what happened and what
// it is about, the fields before and after, by whom and from where; a dated
// footer and "صفحة x من y" on every page. Right to left, Cairo.
class ChangeRecordDocument : public PrintDocument
{
public:
    struct Line
    {
        QString when;
        QString title;
        QString about;
        QStringList fields; // "الحالة: فعال ← معلق"
        QString who;
        QString where;
    };
    struct Header
    {
        QString title;
        QStringList filter; // "من 2027-01-01", "البحث: أحمد"
        QString agentName;
        QString agencyNumber;
    };

    ChangeRecordDocument(Header header, QList<Line> lines, QDate today = QDate::currentDate());

    QPageLayout pageLayout() const override;
    QString jobName() const override { return m_header.title + QStringLiteral(".pdf"); }
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

    const QList<Line> &lines() const { return m_lines; }
    int pageCount() const { return m_pages; }

private:
    Header m_header;
    QList<Line> m_lines;
    QDate m_today;
    mutable int m_pages = 0;
};

} // namespace printing
