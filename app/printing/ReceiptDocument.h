#pragma once

#include "data/models/RecordReading.h"
#include "printing/PrintDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QPaintDevice;

namespace printing {

// What one delivery receipt prints, gathered beforehand: the document itself
// reads nothing.
struct ReceiptData
{
    struct Material
    {
        QString name;
        double quota = 0; // per person
        QString unit;
    };

    QString agentName;    // already the fallback when the profile has none
    QString agentPhone;   // empty: no phone line
    QString agentAddress; // empty: no address line
    QString rationNumber;
    QString familyName;
    QString cardNumber;
    int persons = 1;
    double debtAmount = 0;
    QString debtNotes;
    QDateTime recordedAt; // the delivery record's created_at, any zone
    // Who collected for the head of household at the last hand-over; empty
    // when the head did (no line then).
    QString collectedBy;
    QList<Material> materials;

    // The handed-over materials of a record, in its map's order, as the
    // ration recorded them: name, per-person quota and unit come from the
    // ration's materials snapshot, so a receipt reprinted months later shows
    // what was due that month. A key the snapshot lacks reads as a deleted
    // material with nothing due.
    static QList<Material> materialsOf(const sb::Json &deliveredItems, const sb::Json &itemsSnapshot);
    // The agent's name on the receipt: his profile's, or "الوكيل".
    static QString agentNameOr(const QString &fullName);
};

// The delivery receipt of one family for one ration on an 80 mm roll: one page
// whose height is that of its content, 5 mm margins, right to left, Cairo.
class ReceiptDocument : public PrintDocument
{
public:
    explicit ReceiptDocument(ReceiptData data);

    // The time printed: the record's instant in Iraq (UTC+3, no daylight
    // saving), whatever the zone of this computer.
    static QDateTime iraqTime(const QDateTime &instant);
    // "yyyy/MM/dd - hh:mm a" in Arabic: Arabic-Indic digits, ص or م.
    static QString formatTime(const QDateTime &instant);
    // A material's quantity: whole numbers bare, others with one decimal,
    // an exact half rounded up (3.25 -> "3.3").
    static QString formatQuantity(double quota, int persons);
    // The debt in Iraqi Arabic number form (grouped, Arabic-Indic digits).
    static QString formatDebt(double amount);

    const ReceiptData &data() const { return m_data; }
    // Nothing to print: a receipt lists at least one material.
    bool isEmpty() const { return m_data.materials.isEmpty(); }

    QPageLayout pageLayout() const override;
    QString jobName() const override { return jobNameOf(m_data); }
    // "وصل-" + the family's name + "-حصة-" + the ration's number + ".pdf".
    static QString jobNameOf(const ReceiptData &data);
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

private:
    // Lays the receipt out on a device of `dotsPerPoint` and draws it when a
    // painter is given; returns the content's height in device units.
    double layOut(QPainter *painter, const QPaintDevice &metrics, double dotsPerPoint, double width) const;

    ReceiptData m_data;
    double m_contentHeightPoints = 0;
};

} // namespace printing
