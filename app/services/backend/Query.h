#pragma once

// Reading and writing a table through PostgREST, the way the official
// clients build their requests. Made by SupabaseClient::from(); errors throw
// BackendError as everywhere in the client.

#include "data/BackendError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace sb {

class SupabaseClient;

// A PostgREST request under construction; a value type, cheap to copy.
class Query
{
public:
    Query &select(const QString &columns = QStringLiteral("*"));
    Query &eq(const QString &column, const Json &value);
    Query &neq(const QString &column, const Json &value);
    Query &gt(const QString &column, const Json &value);
    Query &gte(const QString &column, const Json &value);
    Query &lt(const QString &column, const Json &value);
    Query &lte(const QString &column, const Json &value);
    Query &in(const QString &column, const Json &values); // values: a JSON array
    Query &isNull(const QString &column);
    Query &or_(const QString &conditions); // e.g. "contractor_id.is.null,contractor_id.eq.X"
    Query &order(const QString &column, bool ascending, std::optional<bool> nullsFirst = std::nullopt);
    Query &limit(int count);

    QCoro::Task<Json> get() const;                        // a JSON array of rows
    QCoro::Task<QByteArray> getRaw() const;               // the same, undecoded, for fast readers
    QCoro::Task<Json> single() const;                     // exactly one row, else BackendError (PGRST116)
    QCoro::Task<std::optional<Json>> maybeSingle() const; // none, or one row; several rows fail

    // `returning` empty: no representation asked; else the columns to return (e.g. "id").
    QCoro::Task<Json> insert(const Json &rowOrRows, const QString &returning = {}) const;
    // The same with the JSON text already written, in pieces (a writer off
    // the user-interface thread made them): sent one after another as one
    // body, never joined into one buffer.
    QCoro::Task<Json> insert(QList<QByteArray> jsonPieces, const QString &returning = {}) const;
    QCoro::Task<> update(const Json &values) const; // uses the filters
    QCoro::Task<> remove() const;                   // uses the filters
    QCoro::Task<Json> upsert(const Json &rowOrRows, const QString &onConflict,
                             const QString &returning = {}) const;

    struct Data; // the request so far; shared between copies until one changes

private:
    friend class SupabaseClient;
    std::shared_ptr<Data> d;
};

} // namespace sb
