/*
 * Gathers what a ration's stock is reckoned from and hands it to stock::materialsOf. Six reads run
 * side by side, and their results are collected one after another before any failure is reported.
 * Only when all have succeeded and the ration exists are the materials and handed-out totals
 * built.
 */
#include "RationStock.h"

#include "data/models/Item.h"
#include "data/models/Ration.h"
#include "services/AdjustmentService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <optional>

// The parameters are taken by value because a coroutine outlives the call that starts it. The
// services pointer is not used after the first co_await, so the reads' results are all that is
// needed from then on.
QCoro::Task<QList<stock::MaterialStock>> readRationStock(QPointer<Services> services, QString rationId)
{
    if (!services)
        throw sb::BackendError(0, QStringLiteral("no backend client"));
    const QString userId = services->rations()->currentUserId();
    // Every read starts at once; all are awaited before anything else, so
    // none is left running when one fails.
    auto rowTask = services->rations()->rationById(rationId);
    auto itemsTask = services->rations()->itemsSnapshot(rationId);
    auto personsTask = services->rations()->personsOfRation(rationId);
    auto handedTask = services->deliveries()->distributionOfRation(rationId);
    auto adjustmentsTask = services->adjustments()->adjustmentsOfRation(rationId);
    auto notesTask = services->rations()->arrivalNotes(rationId);
    std::exception_ptr failure;
    std::optional<Ration> row;
    sb::Json items, notes;
    int persons = 0;
    RationDistribution handed;
    QList<stock::Adjustment> adjustments;
    try {
        row = co_await std::move(rowTask);
    } catch (...) {
        // Kept rather than thrown, so the remaining reads are still awaited. The failure kept is
        // the first in awaiting order, not in time: if the materials and the notes both fail, the
        // materials' error is rethrown.
        failure = std::current_exception();
    }
    try {
        items = co_await std::move(itemsTask);
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    try {
        persons = co_await std::move(personsTask);
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    try {
        handed = co_await std::move(handedTask);
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    try {
        adjustments = co_await std::move(adjustmentsTask);
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    try {
        notes = co_await std::move(notesTask);
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    // A read can succeed and find no ration. This follows the failure check because row is also
    // empty when its own read failed, and that error must win.
    if (!row)
        throw sb::BackendError(406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                               QStringLiteral("PGRST116"));
    QList<Item> materials;
    // Each key of the snapshot is a material's id; an empty snapshot gives no materials.
    for (auto it = items.begin(); it != items.end(); ++it)
        materials.append(Item::fromSnapshot(QString::fromStdString(it.key()), items, userId));
    QHash<QString, double> handedOut;
    // Adds rather than assigns, starting from 0: entries of 10 and 2.5 under one material give
    // 12.5.
    for (const auto &[itemId, total] : std::as_const(handed.distributed))
        handedOut[itemId] += total;
    co_return stock::materialsOf(materials, row->itemQuantities, persons, handedOut, adjustments, notes);
}
