#pragma once

// Shared pieces of the record readers: the JSON type, the reader error and the
// date-time forms the backend and the application write.

#include "data/BackendError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string_view>

// A row that lacks a required column, or carries it with the wrong type.
// It is a BackendError (status 0, code "invalid_record") so that screens that
// catch backend failures show it like any other.
class RecordError : public sb::BackendError
{
public:
    explicit RecordError(const QString &message);
};

namespace records {

// A date-time as ISO-8601 text: with a zone offset ("+00:00", "+00", "Z") or
// without one (local time), 'T' or a blank between date and time, any number
// of fraction digits. Invalid when the text is no date-time.
struct ParsedDateTime
{
    QDateTime value;
    int microRemainder = 0; // microseconds beyond the milliseconds QDateTime keeps
};
ParsedDateTime parseDateTime(QStringView text);
ParsedDateTime parseDateTime(std::string_view text);

// ISO-8601 in UTC with "Z", milliseconds always and microseconds when not zero
// (2024-05-01T08:00:00.123Z, 2024-05-01T08:00:00.123456Z).
QString utcIso(const QDateTime &dt, int microRemainder = 0);
// ISO-8601 local date-time without zone (2024-05-01T00:00:00.000).
QString localIso(const QDateTime &dt, int microRemainder = 0);

// Required and optional column readers on a decoded row.
QString requiredText(const sb::Json &row, const char *column);
QDateTime requiredDateTime(const sb::Json &row, const char *column, int *microRemainder = nullptr);
QString optionalText(const sb::Json &row, const char *column, const QString &fallback);
double optionalNumber(const sb::Json &row, const char *column, double fallback = 0);
QStringList optionalTextList(const sb::Json &row, const char *column);
sb::Json optionalObject(const sb::Json &row, const char *column);
sb::Json optionalArray(const sb::Json &row, const char *column);

QString toQString(const sb::Json &stringValue);

// Decodes a response body into the JSON type, keeping key order and number
// forms, several times faster than the tree parser on large bodies. Throws
// RecordError on malformed JSON.
sb::Json parseJson(const QByteArray &bytes);
double toDouble(const sb::Json &numberValue, double fallback = 0);

} // namespace records
