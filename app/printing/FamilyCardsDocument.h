#pragma once

#include "data/models/Subscriber.h"
#include "printing/PrintDocument.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace printing {

// Family cards to cut out, ten to an A4 sheet (two across, five down), each
// the size of a bank card (85.6 × 54 mm): the head of household, the ration
// card number, the persons, and a QR code of the card number (and nothing
// else) that the counter's scanner reads. Cut marks sit in the margin along
// every edge between cards. Right to left, Cairo.
class FamilyCardsDocument : public PrintDocument
{
public:
    // `agentName` heads every card (the agent's name from his profile); empty
    // leaves the heading to the program's name alone.
    explicit FamilyCardsDocument(QList<Subscriber> families, QString agentName = QString());

    static constexpr int cardsPerSheet = 10;
    static constexpr double cardWidthMm = 85.6;
    static constexpr double cardHeightMm = 54.0;

    QPageLayout pageLayout() const override;
    QString jobName() const override;
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

    // Where card `index` of a sheet sits on the page, in points (for tests
    // that cut one out of a rendered sheet).
    static QRectF cardRect(int index);
    // The number of sheets `families` take.
    int sheetCount() const { return int((m_families.size() + cardsPerSheet - 1) / cardsPerSheet); }

private:
    void paintCard(QPainter &painter, const QRectF &card, const Subscriber &family, double k) const;

    QList<Subscriber> m_families;
    QString m_agentName;
};

} // namespace printing
