/*
 * Turns decoded JSON rows into Qt values for the record classes, and date-times into text and
 * back. The required readers throw RecordError when a column is missing, null or of the wrong
 * type, while the optional ones take a fallback or an empty container instead. Both look columns
 * up through find(). A date-time goes through one template parser, parseImpl, for UTF-16 and byte
 * text alike; since QDateTime stops at milliseconds, the remaining microseconds travel beside it
 * as an int, and utcIso and localIso put the two together again.
 */
#include "data/models/RecordReading.h"

#include <QTimeZone>

RecordError::RecordError(const QString &message)
    : sb::BackendError(0, message, QStringLiteral("invalid_record"))
{
}

namespace records {

namespace {

QString missing(const char *column)
{
    return QStringLiteral("العمود \"%1\" غير موجود في الصف").arg(QLatin1String(column));
}

QString mistyped(const char *column, const char *kind)
{
    return QStringLiteral("العمود \"%1\" ليس %2").arg(QLatin1String(column), QString::fromUtf8(kind));
}

// Reading past the end gives 0, which is neither digit nor separator, so the parser can look ahead
// in cut-off text without its own bounds checks. Bytes go through unsigned char so that one above
// 0x7F is not sign-extended.
template <typename View> char16_t at(View s, qsizetype i)
{
    if (i >= qsizetype(s.size()))
        return 0;
    if constexpr (std::is_same_v<View, QStringView>)
        return s[i].unicode();
    else
        return char16_t(static_cast<unsigned char>(s[size_t(i)]));
}

// Clears *ok on a non-digit and never sets it, so several calls can share one flag that is tested
// once after them.
template <typename View> int digitsValue(View s, qsizetype from, qsizetype count, bool *ok)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = at(s, i);
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

// yyyy-MM-dd[T| ]HH:mm[:ss[.f+]][Z|±hh[:mm|mm]]
template <typename View> ParsedDateTime parseImpl(View s)
{
    ParsedDateTime out;
    bool ok = true;
    const qsizetype n = qsizetype(s.size());
    if (n < 10 || at(s, 4) != u'-' || at(s, 7) != u'-')
        return out;
    const int y = digitsValue(s, 0, 4, &ok), mo = digitsValue(s, 5, 2, &ok), d = digitsValue(s, 8, 2, &ok);
    if (!ok)
        return out;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return out;
    // Text that ends after the date keeps these zeros: "2024-05-01" becomes local midnight.
    qsizetype i = 10;
    int h = 0, mi = 0, sec = 0, ms = 0, micro = 0;
    if (i < n && (at(s, i) == u'T' || at(s, i) == u't' || at(s, i) == u' ')) {
        ++i;
        h = digitsValue(s, i, 2, &ok);
        if (at(s, i + 2) != u':')
            return out;
        mi = digitsValue(s, i + 3, 2, &ok);
        i += 5;
        if (at(s, i) == u':') {
            sec = digitsValue(s, i + 1, 2, &ok);
            i += 3;
            if (at(s, i) == u'.' || at(s, i) == u',') {
                ++i;
                int count = 0;
                int frac = 0; // microseconds
                while (i < n && at(s, i) >= u'0' && at(s, i) <= u'9') {
                    // Digits after the sixth are read past but dropped, not rounded: .1234567
                    // counts as 123456 microseconds.
                    if (count < 6)
                        frac = frac * 10 + (at(s, i) - u'0');
                    ++count;
                    ++i;
                }
                if (count == 0)
                    return out;
                // Scales a short fraction up to microseconds: .5 becomes 500000, which then splits
                // into 500 ms and 0 µs.
                for (int k = count; k < 6; ++k)
                    frac *= 10;
                ms = frac / 1000;
                micro = frac % 1000;
            }
        }
        if (!ok)
            return out;
    }
    // QTime refuses out-of-range parts such as 24:00 or second 60, so these come back as an
    // invalid value.
    const QTime time(h, mi, sec, ms);
    if (!time.isValid())
        return out;
    if (i == n) {
        out.value = QDateTime(date, time, Qt::LocalTime);
    } else if ((at(s, i) == u'Z' || at(s, i) == u'z') && i + 1 == n) {
        out.value = QDateTime(date, time, Qt::UTC);
    } else if (at(s, i) == u'+' || at(s, i) == u'-') {
        const int sign = at(s, i) == u'-' ? -1 : 1;
        const int oh = digitsValue(s, i + 1, 2, &ok);
        int om = 0;
        // After the hours come a colon and minutes, bare minutes or nothing: +03:30, +0330 and +03
        // all pass. j has to land exactly on the end, which rejects trailing text.
        qsizetype j = i + 3;
        if (at(s, j) == u':') {
            om = digitsValue(s, j + 1, 2, &ok);
            j += 3;
        } else if (j < n) {
            om = digitsValue(s, j, 2, &ok);
            j += 2;
        }
        if (!ok || j != n || oh > 23 || om > 59)
            return out;
        // A zero offset is UTC: cheaper to build and to compare.
        out.value = sign * (oh * 3600 + om * 60) == 0
                        ? QDateTime(date, time, Qt::UTC)
                        : QDateTime(date, time, Qt::OffsetFromUTC, sign * (oh * 3600 + om * 60));
    } else {
        return out;
    }
    out.microRemainder = micro;
    return out;
}

} // namespace

ParsedDateTime parseDateTime(QStringView text)
{
    return parseImpl(text);
}
ParsedDateTime parseDateTime(std::string_view text)
{
    return parseImpl(text);
}

// Converts first, as dt may carry another offset. The remainder goes straight after the three
// millisecond digits, padded to three: 123 ms and 7 µs give .123007.
static QString isoOf(const QDateTime &dt, int microRemainder, bool utc)
{
    const QDateTime t = utc ? dt.toUTC() : dt.toLocalTime();
    QString s = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microRemainder > 0)
        s += QStringLiteral("%1").arg(microRemainder, 3, 10, QLatin1Char('0'));
    if (utc)
        s += QLatin1Char('Z');
    return s;
}

QString utcIso(const QDateTime &dt, int microRemainder)
{
    return isoOf(dt, microRemainder, true);
}
QString localIso(const QDateTime &dt, int microRemainder)
{
    return isoOf(dt, microRemainder, false);
}

// get_ptr yields null for a value that is not a string, so this gives a null QString instead of
// throwing.
QString toQString(const sb::Json &v)
{
    const auto *s = v.get_ptr<const std::string *>();
    return s ? QString::fromUtf8(s->data(), qsizetype(s->size())) : QString();
}

// Numbers sent as text count too: "12.5" gives 12.5. Null, booleans and unreadable text give the
// fallback.
double toDouble(const sb::Json &v, double fallback)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = toQString(v).toDouble(&ok);
        return ok ? d : fallback;
    }
    return fallback;
}

// The result points into row, so it must not outlive it.
static const sb::Json *find(const sb::Json &row, const char *column)
{
    if (!row.is_object())
        return nullptr;
    auto it = row.find(column);
    return it == row.end() ? nullptr : &*it;
}

QString requiredText(const sb::Json &row, const char *column)
{
    if (!row.is_object())
        throw RecordError(QStringLiteral("الصف ليس كائناً"));
    const sb::Json *v = find(row, column);
    // JSON null counts as missing; an empty string passes.
    if (!v || v->is_null())
        throw RecordError(missing(column));
    if (!v->is_string())
        throw RecordError(mistyped(column, "نصاً"));
    return toQString(*v);
}

QDateTime requiredDateTime(const sb::Json &row, const char *column, int *microRemainder)
{
    const QString text = requiredText(row, column);
    const ParsedDateTime p = parseDateTime(text);
    if (!p.value.isValid())
        throw RecordError(mistyped(column, "تاريخاً صالحاً"));
    if (microRemainder)
        *microRemainder = p.microRemainder;
    return p.value;
}

QString optionalText(const sb::Json &row, const char *column, const QString &fallback)
{
    const sb::Json *v = find(row, column);
    return v && v->is_string() ? toQString(*v) : fallback;
}

double optionalNumber(const sb::Json &row, const char *column, double fallback)
{
    const sb::Json *v = find(row, column);
    return v ? toDouble(*v, fallback) : fallback;
}

QStringList optionalTextList(const sb::Json &row, const char *column)
{
    QStringList out;
    const sb::Json *v = find(row, column);
    if (!v || !v->is_array())
        return out;
    out.reserve(qsizetype(v->size()));
    // Entries that are not text are kept in their JSON form rather than skipped, because
    // Subscriber::familySize counts the entries.
    for (const auto &e : *v)
        out.append(e.is_string() ? toQString(e) : QString::fromStdString(e.dump()));
    return out;
}

sb::Json optionalObject(const sb::Json &row, const char *column)
{
    const sb::Json *v = find(row, column);
    return v && v->is_object() ? *v : sb::Json::object();
}

sb::Json optionalArray(const sb::Json &row, const char *column)
{
    const sb::Json *v = find(row, column);
    return v && v->is_array() ? *v : sb::Json::array();
}

} // namespace records
