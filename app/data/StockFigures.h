#pragma once

// A ration's stock, per material: what came in, what is due, what went out,
// what was lost or found since, what is left in store and what goes back.
// One place for the arithmetic the ration's details, the dashboard and the
// stock report all show. Pure: no backend, no window.

#include "data/models/Item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace stock {

enum class Direction
{
    Loss,  // subtracts from what is left in store
    Found, // adds to it
};

// The reasons an adjustment may give, in the order they are offered.
const QStringList &reasons();
// The direction a reason has of its own: the losses ("تالف"، "نقص عند
// الاستلام"، "مفقود") subtract, "فائض" adds; none for "أخرى" (the agent says
// which way) or an unknown text.
std::optional<Direction> directionOf(const QString &reason);
// "loss" / "found", as stored, and back (none for any other text).
QString directionText(Direction d);
std::optional<Direction> directionFromText(const QString &text);

// One adjustment of a ration's material (a `stock_adjustments` row).
struct Adjustment
{
    QString id;
    QString rationId;
    QString itemId;
    double quantity = 0; // always above zero; the direction gives the sign
    Direction direction = Direction::Loss;
    QString reason;
    QString note;
    QString adjustedOn; // yyyy-MM-dd
    QString createdAt;

    // The quantity with its sign: below zero for a loss.
    double signedQuantity() const { return direction == Direction::Loss ? -quantity : quantity; }
};

// The figures of one material.
struct Figures
{
    double received = 0;  // as recorded, or as last corrected
    double due = 0;       // the families' due: persons × the adult quota
    double handedOut = 0; // at the counter and through contractors alike
    double losses = 0;    // the sum of the loss adjustments
    double found = 0;     // the sum of the found adjustments

    // received − handed out − losses + found (negative when more went out
    // than came in: shown as it is, never hidden).
    double leftInStore() const { return received - handedOut - losses + found; }
    // What the families not yet served will still take: the due less what was
    // handed out, never below zero.
    double stillDue() const;
    // What goes back to the stores: what is left in store beyond what the
    // families still due will take, never below zero.
    double surplus() const;
    // found − losses: what the adjustments add (below zero when they take).
    double adjusted() const { return found - losses; }
};

// Adds the adjustments of `itemId` among `adjustments` to `figures`' losses
// and finds.
void addAdjustments(Figures &figures, const QString &itemId, const QList<Adjustment> &adjustments);

// One material of a ration with its figures, its adjustments (oldest first)
// and what the agent noted of it when the batch arrived.
struct MaterialStock
{
    QString itemId;
    QString name;
    QString unit;
    Figures figures;
    QList<Adjustment> adjustments;
    QString arrivalNote;
};

// The stock of a ration, one entry per material of its materials snapshot
// (`items`, in snapshot order), then one per received material the snapshot
// lacks ("مادة محذوفة"): received from `received` (item id -> quantity as
// stored, 0 when absent), due = `persons` × the adult quota, handed out from
// `handedOut`, the adjustments of each, and its arrival note from
// `arrivalNotes` (item id -> text).
QList<MaterialStock> materialsOf(const QList<Item> &items, const sb::Json &received, int persons,
                                 const QHash<QString, double> &handedOut,
                                 const QList<Adjustment> &adjustments, const sb::Json &arrivalNotes);

// Checks what the agent typed for an adjustment: the quantity a number above
// zero (every digit shape, either decimal mark), the reason one of reasons(),
// and for "أخرى" a direction given. The error texts, empty when it passed.
struct AdjustmentCheck
{
    QString quantityError;
    QString reasonError;
    double quantity = 0;
    bool ok() const { return quantityError.isEmpty() && reasonError.isEmpty(); }
};
AdjustmentCheck checkAdjustment(const QString &quantityText, const QString &reason,
                                std::optional<Direction> direction);

} // namespace stock
