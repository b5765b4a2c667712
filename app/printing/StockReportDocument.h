#pragma once

#include "data/StockFigures.h"
#include "printing/PrintDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace printing {

// A ration's stock on A4, right to left: the agent and his agency number, the
// ration, then per material what was received, what is due, what was handed
// out, what the adjustments add or take, what is left in store and the
// surplus to return; under the table each adjustment with its reason and
// note, and what the agent noted when the batch arrived; a line to sign.
class StockReportDocument : public PrintDocument
{
public:
    struct Header
    {
        QString agentName;
        QString agencyNumber;
        QString rationNumber;
        QDateTime rationDate;
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    StockReportDocument(Header header, QList<stock::MaterialStock> materials);

    static QString title() { return QStringLiteral("تقرير مخزون الحصة"); }
    QPageLayout pageLayout() const override;
    QString jobName() const override;
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

    const QList<stock::MaterialStock> &materials() const { return m_materials; }
    // One adjustment as the report lists it: "تالف: نقص 2 كغم يوم 2027/01/02 — كيس ممزق".
    static QString adjustmentLine(const stock::Adjustment &a, const QString &unit);
    // A quantity with its sign, as the adjustments column writes it (+1, -2.5, 0).
    static QString signedText(double value);

    int pageCount() const { return m_pages; }

private:
    Header m_header;
    QList<stock::MaterialStock> m_materials;
    mutable int m_pages = 0;
};

} // namespace printing
