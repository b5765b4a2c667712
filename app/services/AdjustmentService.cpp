/*
 * Turns stock adjustments into JSON rows and back, and runs the table's reads and writes as
 * coroutines. Rows read pass through fromRow(), while adding and updating share fields(). A write
 * emits written() after its request returns, so one that throws announces nothing.
 */
#include "services/AdjustmentService.h"

#include "data/models/RecordReading.h"

namespace {
const QString adjustmentsTable = QStringLiteral("stock_adjustments");
// Must name every column fromRow() reads, or a required one would be missing from the rows.
const QString columns =
    QStringLiteral("id,ration_id,item_id,quantity,direction,reason,note,adjusted_on,created_at");
} // namespace

AdjustmentService::AdjustmentService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, adjustmentsTable, parent)
{
}

stock::Adjustment AdjustmentService::fromRow(const sb::Json &row)
{
    stock::Adjustment a;
    a.id = records::requiredText(row, "id");
    a.rationId = records::requiredText(row, "ration_id");
    a.itemId = records::requiredText(row, "item_id");
    a.quantity = records::optionalNumber(row, "quantity", 0);
    // A direction that is not recognised fails the whole read: with a default, a loss could be
    // counted as a find.
    const auto direction = stock::directionFromText(records::optionalText(row, "direction", {}));
    if (!direction)
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    a.direction = *direction;
    a.reason = records::optionalText(row, "reason", {});
    a.note = records::optionalText(row, "note", {});
    // Keeps the day alone: "2024-05-03T00:00:00" becomes "2024-05-03".
    a.adjustedOn = records::optionalText(row, "adjusted_on", {}).left(10);
    a.createdAt = records::optionalText(row, "created_at", {});
    return a;
}

// Leaves out id, ration_id and user_id, so an update cannot move an adjustment to another ration
// or agent; addAdjustment() adds the last two itself.
sb::Json AdjustmentService::fields(const stock::Adjustment &adjustment) const
{
    sb::Json row = sb::Json::object();
    row["item_id"] = adjustment.itemId.toStdString();
    row["quantity"] = adjustment.quantity;
    row["direction"] = stock::directionText(adjustment.direction).toStdString();
    row["reason"] = adjustment.reason.toStdString();
    row["note"] = adjustment.note.toStdString();
    row["adjusted_on"] = adjustment.adjustedOn.toStdString();
    // Without a client or an id the key is omitted rather than sent empty.
    const QString installation = client() ? client()->installationId() : QString();
    if (!installation.isEmpty())
        row["installation_id"] = installation.toStdString();
    return row;
}

// Takes the id by value: the coroutine goes on after a suspension, when a caller's temporary would
// be gone.
QCoro::Task<QList<stock::Adjustment>> AdjustmentService::adjustmentsOfRation(QString rationId) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(columns)
        .eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("created_at"), true);
    const sb::Json rows = co_await q.get();
    QList<stock::Adjustment> list;
    if (!rows.is_array())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    for (const sb::Json &row : rows)
        list.append(fromRow(row));
    co_return list;
}

QCoro::Task<QString> AdjustmentService::addAdjustment(stock::Adjustment adjustment)
{
    sb::Json row = fields(adjustment);
    row["user_id"] = requireUserId().toStdString();
    row["ration_id"] = adjustment.rationId.toStdString();
    sb::Query q = query();
    const QString returning = QStringLiteral("id");
    const sb::Json inserted = co_await q.insert(row, returning);
    // Comes before the id is read: the insert has gone through even if the reply lacks an id and
    // the next line throws.
    Q_EMIT written();
    co_return records::requiredText(inserted.is_array() ? inserted.at(0) : inserted, "id");
}

QCoro::Task<> AdjustmentService::updateAdjustment(stock::Adjustment adjustment)
{
    sb::Query q = query();
    // Ties the update to this one row; `fields` carries no id that could do so.
    q.eq(QStringLiteral("id"), adjustment.id.toStdString());
    const sb::Json values = fields(adjustment);
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> AdjustmentService::removeAdjustment(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
