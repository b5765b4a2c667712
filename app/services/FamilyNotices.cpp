/*
 * Turns a phone number as typed and a message template into an address that opens a chat with the
 * text already written. internationalPhone reduces the number to digits, the templates come from
 * an ini file or the built-in texts, and addressFor asks handlerQuery which schemes the desktop
 * can open before it builds the URL. An empty result is the refusal passed along this path: a
 * number that cannot be used comes out empty, and addressFor answers it with an empty QUrl.
 */
#include "services/FamilyNotices.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace notices {

// Works in two passes: the loop reduces the text to ASCII digits and remembers a leading plus,
// then the prefix and the length decide. For example, "0700 000 0000" is collected as 07000000000
// and leaves by the local form near the end as 9647000000000.
QString internationalPhone(const QString &phone)
{
    QString digits;
    bool plus = false;
    for (const QChar c : phone) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digits.append(c);
        else if (u >= 0x0660 && u <= 0x0669) // Arabic-Indic
            digits.append(QChar(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9) // Eastern Arabic-Indic
            digits.append(QChar(u'0' + (u - 0x06F0)));
        else if (c == QLatin1Char('+') && digits.isEmpty())
            plus = true;
        else if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
                 c == QLatin1Char(')') || u == 0x200E || u == 0x200F)
            continue;
        else
            return {}; // letters: no number
    }
    // "00" means the same as a plus, so it is cut off and both spellings go on alike. After a plus
    // the zeros stay, and the number is refused further down for starting with 0.
    bool international = plus;
    if (!plus && digits.startsWith(QLatin1String("00"))) {
        digits.remove(0, 2);
        international = true;
    }
    // Iraq: 964, then a mobile of ten digits starting with 7 (the trunk 0 dropped).
    if (digits.startsWith(QLatin1String("964"))) {
        // Reached with or without a prefix. 964 followed by 07000000000 loses the 0 and passes
        // with ten digits; any other rest is refused here and never tried as another country's
        // number.
        QString rest = digits.mid(3);
        if (rest.startsWith(QLatin1Char('0')))
            rest.remove(0, 1);
        return rest.size() == 10 && rest.startsWith(QLatin1Char('7')) ? QStringLiteral("964") + rest
                                                                      : QString();
    }
    if (international)
        // Another country's number: as written, if it could be one (E.164: at most 15 digits).
        return digits.size() >= 8 && digits.size() <= 15 && !digits.startsWith(QLatin1Char('0')) ? digits
                                                                                                 : QString();
    // Without a prefix only an Iraqi mobile is recognised; mid(1) drops the trunk 0 that the
    // international form does not have.
    if (digits.size() == 11 && digits.startsWith(QLatin1String("07")))
        return QStringLiteral("964") + digits.mid(1);
    if (digits.size() == 10 && digits.startsWith(QLatin1Char('7')))
        return QStringLiteral("964") + digits;
    return {};
}

namespace {
// The kind's name is part of the key in the file: if it changes, a template saved under the old
// name is no longer found and text() returns the built-in one.
QString keyOf(FamilyNotice::Kind kind)
{
    return QStringLiteral("templates/") + FamilyNotice::kindName(kind);
}
} // namespace

Templates::Templates(QString file) : m_file(std::move(file)) {}

QString Templates::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/notice-templates.ini");
}

QString Templates::builtIn(FamilyNotice::Kind kind)
{
    switch (kind) {
    case FamilyNotice::Kind::DeliverySummary:
        return QStringLiteral(
            "السلام عليكم {الاسم}، تم تسليمكم من الحصة رقم {رقم_الحصة}: {المواد}. شكراً لكم.");
    case FamilyNotice::Kind::DebtReminder:
        return QStringLiteral(
            "السلام عليكم {الاسم}، نذكركم بأن المبلغ المتبقي بذمتكم هو {المبلغ} د.ع. شكراً لكم.");
    // Shares the return after the switch, so a value outside the enum gets a text too.
    case FamilyNotice::Kind::RationArrived:
        break;
    }
    return QStringLiteral(
        "السلام عليكم {الاسم}، وصلت الحصة رقم {رقم_الحصة}، يرجى الحضور لاستلامها: {المواد}.");
}

QString Templates::text(FamilyNotice::Kind kind) const
{
    QSettings s(m_file, QSettings::IniFormat);
    // A missing key reads as an empty string, so it takes the same way to the built-in text as a
    // blank one. Trimming is only for the test; a stored text keeps its own spaces.
    const QString stored = s.value(keyOf(kind)).toString();
    return stored.trimmed().isEmpty() ? builtIn(kind) : stored;
}

void Templates::setText(FamilyNotice::Kind kind, const QString &text)
{
    QSettings s(m_file, QSettings::IniFormat);
    // A text equal to the built-in one is not stored, so that agent follows the built-in wording
    // if it is changed later.
    if (text.trimmed().isEmpty() || text == builtIn(kind))
        s.remove(keyOf(kind));
    else
        s.setValue(keyOf(kind), text);
}

// The keys of `values` come without braces, which are added here. A placeholder that has no entry
// stays in the message as it stands.
QString Templates::fill(const QString &templateText, const QHash<QString, QString> &values)
{
    QString out = templateText;
    for (auto it = values.begin(); it != values.end(); ++it)
        out.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return out;
}

HandlerQuery &handlerQuery()
{
    // Set up once, on the first call; the function returns a reference to it, so an assignment
    // replaces the answer for all later calls.
    static HandlerQuery query = [](const QString &scheme) {
#if defined(Q_OS_LINUX)
        // The desktop's registry of which application opens which scheme.
        QProcess p;
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
        // Blocks the calling thread for up to three seconds. A program that is missing, too slow
        // or fails counts as no handler.
        if (!p.waitForFinished(3000) || p.exitCode() != 0)
            return false;
        return !p.readAllStandardOutput().trimmed().isEmpty();
#else
        Q_UNUSED(scheme);
        return true; // the platform opens what it can and says when it cannot
#endif
    };
    return query;
}

QUrl addressFor(const QString &internationalNumber, const QString &message, const QString &chatAddress,
                FamilyNotice::Channel *channel)
{
    if (internationalNumber.isEmpty())
        return {};
    const HandlerQuery &has = handlerQuery();
    // Every byte of the text outside the unreserved set is percent-encoded,
    // so it reaches the chat exactly as written.
    const QByteArray text = QUrl::toPercentEncoding(message);
    // https is enough because a browser can open the chat address. `channel` is written only
    // together with an address; when the result is empty it keeps the caller's value.
    if (has(QStringLiteral("whatsapp")) || has(QStringLiteral("https"))) {
        if (channel)
            *channel = FamilyNotice::Channel::WhatsApp;
        // The text is already encoded and must be taken as it is: an "&" in the message arrives
        // here as %26 and so does not end the text parameter.
        return QUrl::fromEncoded((chatAddress + internationalNumber).toUtf8() + QByteArrayLiteral("?text=") +
                                     text,
                                 QUrl::StrictMode);
    }
    if (has(QStringLiteral("sms"))) {
        if (channel)
            *channel = FamilyNotice::Channel::Sms;
        return QUrl::fromEncoded(QByteArrayLiteral("sms:+") + internationalNumber.toLatin1() +
                                     QByteArrayLiteral("?body=") + text,
                                 QUrl::StrictMode);
    }
    return {};
}

} // namespace notices
