#pragma once

#include "data/StockFigures.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The only code that reads and writes table `stock_adjustments`: what was
// lost or found of a ration's materials after it was received. An adjustment
// belongs to its ration and goes with it; each carries the account that wrote
// it (set by the backend) and the computer it was written on.
class AdjustmentService : public TableService
{
    Q_OBJECT

public:
    explicit AdjustmentService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The adjustments of ration `rationId`, oldest first.
    QCoro::Task<QList<stock::Adjustment>> adjustmentsOfRation(QString rationId) const;
    // Writes a new adjustment of the signed-in agent; returns its id.
    QCoro::Task<QString> addAdjustment(stock::Adjustment adjustment);
    // Replaces what an adjustment says (material, quantity, direction, reason,
    // note, day); its ration stays.
    QCoro::Task<> updateAdjustment(stock::Adjustment adjustment);
    QCoro::Task<> removeAdjustment(QString id);

    // The fields a write sends: item_id, quantity, direction, reason, note,
    // adjusted_on, installation_id (when the client names one).
    sb::Json fields(const stock::Adjustment &adjustment) const;
    // One row read back; throws RecordError when it cannot be.
    static stock::Adjustment fromRow(const sb::Json &row);
};
