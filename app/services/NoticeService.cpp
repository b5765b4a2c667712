/*
 * Turns notices into rows of the backend table and back. keep() inserts one row and returns what
 * the backend stored, while the two readers query the same table without writing. kindOf() and
 * fromRow() undo what kindName() and channelName() write, so the stored words have to agree on
 * both sides. No rows are held between calls.
 */
#include "services/NoticeService.h"

#include "data/models/RecordReading.h"

namespace {
const QString noticesTable = QStringLiteral("family_notices");

// The reverse of FamilyNotice::kindName. A missing or unknown word falls through to RationArrived,
// so a new Kind needs a line here as well as there, or its rows read back as arrivals.
FamilyNotice::Kind kindOf(const std::string &name)
{
    if (name == "delivery_summary")
        return FamilyNotice::Kind::DeliverySummary;
    if (name == "debt_reminder")
        return FamilyNotice::Kind::DebtReminder;
    return FamilyNotice::Kind::RationArrived;
}

// A missing column, a null and a value that is not a string all give an empty text; a null
// ration_id becomes the empty rationId this way.
QString text(const sb::Json &row, const char *column)
{
    const auto it = row.find(column);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

FamilyNotice fromRow(const sb::Json &row)
{
    FamilyNotice n;
    n.id = text(row, "id");
    n.subscriberId = text(row, "subscriber_id");
    n.rationId = text(row, "ration_id");
    n.kind = kindOf(text(row, "kind").toStdString());
    n.channel = text(row, "channel") == QLatin1String("sms") ? FamilyNotice::Channel::Sms
                                                             : FamilyNotice::Channel::WhatsApp;
    n.message = text(row, "message");
    n.sentAt = records::requiredDateTime(row, "created_at");
    return n;
}
} // namespace

QString FamilyNotice::kindName(Kind kind)
{
    switch (kind) {
    case Kind::DeliverySummary:
        return QStringLiteral("delivery_summary");
    case Kind::DebtReminder:
        return QStringLiteral("debt_reminder");
    case Kind::RationArrived:
        break;
    }
    return QStringLiteral("ration_arrived");
}

QString FamilyNotice::channelName(Channel channel)
{
    return channel == Channel::Sms ? QStringLiteral("sms") : QStringLiteral("whatsapp");
}

NoticeService::NoticeService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, noticesTable, parent)
{
}

QCoro::Task<FamilyNotice> NoticeService::keep(FamilyNotice notice)
{
    sb::Json row = sb::Json::object();
    row["user_id"] = requireUserId().toStdString();
    row["subscriber_id"] = notice.subscriberId.toStdString();
    // Stored as null, not as an empty string; fromRow turns the null back into an empty rationId.
    row["ration_id"] = notice.rationId.isEmpty() ? sb::Json() : sb::Json(notice.rationId.toStdString());
    row["kind"] = FamilyNotice::kindName(notice.kind).toStdString();
    row["channel"] = FamilyNotice::channelName(notice.channel).toStdString();
    row["message"] = notice.message.toStdString();
    const QString returning = QStringLiteral("*");
    const sb::Json out = co_await query().insert(row, returning);
    // Emitted before the reply is decoded: the row is stored even if reading it back throws.
    Q_EMIT written();
    co_return fromRow(out.is_array() ? out.at(0) : out);
}

QCoro::Task<QHash<QString, QDateTime>> NoticeService::toldOfRation(QString rationId) const
{
    sb::Query q = query();
    // The literal kind has to stay equal to kindName(RationArrived), or no row matches.
    q.select(QStringLiteral("subscriber_id,created_at"))
        .eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("kind"), "ration_arrived");
    const sb::Json rows = co_await q.get();
    QHash<QString, QDateTime> out;
    for (const sb::Json &row : rows) {
        const QString id = text(row, "subscriber_id");
        const QDateTime at = records::requiredDateTime(row, "created_at");
        // The query asks for no order, so the latest time is picked here: 09:00, 12:00, 10:00 for
        // one family keeps 12:00.
        if (!out.contains(id) || out.value(id) < at)
            out.insert(id, at);
    }
    co_return out;
}

QCoro::Task<QList<FamilyNotice>> NoticeService::noticesOfFamily(QString subscriberId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString())
        .order(QStringLiteral("created_at"), false);
    const sb::Json rows = co_await q.get();
    QList<FamilyNotice> out;
    for (const sb::Json &row : rows)
        out.append(fromRow(row));
    co_return out;
}
