// DeliveryService's reader of when each family received a ration: the archive
// lists every family of a ration (up to 10,000) with its delivery time.

#include "data/FastJson.h"
#include "data/OffThread.h"
#include "data/models/RecordReading.h"
#include "services/DeliveryService.h"

#include <QCoroFuture>

namespace {
QHash<QString, QDateTime> timesFrom(const QByteArray &body)
{
    simdjson::dom::element rows;
    if (sb::jsonParser().parse(body.constData(), size_t(body.size())).get(rows) != simdjson::SUCCESS ||
        !rows.is_array()) {
        records::parseJson(body); // throws the reader's own error on malformed JSON
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    }
    QHash<QString, QDateTime> times;
    times.reserve(qsizetype(simdjson::dom::array(rows).size()));
    for (simdjson::dom::element row : simdjson::dom::array(rows)) {
        std::string_view subscriber, created;
        records::ParsedDateTime at;
        if (row["subscriber_id"].get(subscriber) == simdjson::SUCCESS &&
            row["created_at"].get(created) == simdjson::SUCCESS)
            at = records::parseDateTime(created);
        if (!at.value.isValid()) {
            // A bad row is rare: the tree readers name what is wrong with it.
            const sb::Json tree = sb::toJson(row);
            records::requiredText(tree, "subscriber_id");
            records::requiredDateTime(tree, "created_at");
        }
        times.insert(QString::fromUtf8(subscriber.data(), qsizetype(subscriber.size())), at.value);
    }
    return times;
}
} // namespace

QCoro::Task<QHash<QString, QDateTime>> DeliveryService::deliveryTimesOfRation(QString rationId) const
{
    sb::Query q = query();
    q.select(QStringLiteral("subscriber_id,created_at"))
        .eq(QStringLiteral("ration_id"), rationId.toStdString());
    const QByteArray body = co_await q.getRaw();
    // Decoded off the UI thread: 10,000 records are about a megabyte.
    auto decode = offThread([body] { return timesFrom(body); });
    QHash<QString, QDateTime> times = co_await decode;
    co_return times;
}
