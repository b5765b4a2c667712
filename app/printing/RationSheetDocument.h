#pragma once

#include "printing/PrintDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace printing {

// The distribution week's paper for one ration, on A4, right to left:
//
// - the signature sheet (كشف التوقيع) the agent files with the distribution
//   centre: one row per family (sequence, head of household, card number,
//   persons, the quantity of each material, a wide cell to sign or put a
//   thumbprint in), totals per material at the end;
// - the contractor's hand-over sheet (كشف تسليم المتعهد): his families with
//   what each receives through him, the totals he takes, the date and time,
//   and lines for his signature and the agent's.
//
// A heading on every page names the agent (name, agency number), the ration
// (number, date) and the page ("صفحة x من y"). Materials take the columns
// that fit the page's width; the others follow in further bands, each
// repeating the columns that name the family.
class RationSheetDocument : public PrintDocument
{
public:
    enum class Kind
    {
        Signature,
        ContractorHandOver
    };
    enum class Order
    {
        ByName,
        ByCard,
        AsGiven
    };

    struct Material
    {
        QString name;
        QString unit;
    };
    struct Family
    {
        QString name;
        QString card;
        int persons = 1;
        QList<double> quantities; // per material, in the order of materials()
    };
    struct Header
    {
        QString agentName;
        QString agencyNumber;
        QString rationNumber;
        QDateTime rationDate;
        QString scope; // whose families: "جميع العوائل", "من لم يستلم بعد", "عوائل المتعهد: …"
        QString contractor; // the hand-over sheet's contractor
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    RationSheetDocument(Kind kind, Header header, QList<Material> materials, QList<Family> families,
                        Order order = Order::ByName);

    QString title() const;
    QPageLayout pageLayout() const override;
    QString jobName() const override;
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

    const QList<Family> &families() const { return m_families; } // in printed order
    // Pages and bands of the last paint().
    int pageCount() const { return m_pages; }
    int bandCount() const { return m_bands; }

private:
    Kind m_kind;
    Header m_header;
    QList<Material> m_materials;
    QList<Family> m_families;
    QList<double> m_totals;
    mutable int m_pages = 0;
    mutable int m_bands = 0;
};

} // namespace printing
