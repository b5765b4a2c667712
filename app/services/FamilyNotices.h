#pragma once

// Telling families from the agent's own phone or computer, with no paid
// service: a message from the agent's templates, opened as a WhatsApp chat
// (click-to-chat address) or, where WhatsApp is not there, as an SMS.

#include "services/NoticeService.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>

namespace notices {

// A family's phone as the international number WhatsApp and SMS take (digits
// only, no "+"), or empty when it cannot be one:
// - Iraqi mobiles in any usual form: 07XX XXX XXXX, 7XXXXXXXXX, +964 7..,
//   00964 7.., 964 7.. (blanks, dashes, dots, brackets and Arabic-Indic digits
//   allowed) -> 9647XXXXXXXXX;
// - another country's number written with its "+" or "00" prefix -> its digits;
// - anything else (a landline without its country, too short or too long,
//   letters, "لا يوجد رقم") -> empty: the family cannot be told this way.
QString internationalPhone(const QString &phone);

// The agent's message templates, kept on this computer (one file beside the
// other preferences); each starts as the built-in Arabic text. The
// placeholders {الاسم} (head of household), {رقم_الحصة}, {المواد} (what the
// family received or is owed) and {المبلغ} (the debt) are filled in.
class Templates
{
public:
    explicit Templates(QString file = defaultFile());
    static QString defaultFile();
    static QString builtIn(FamilyNotice::Kind kind);

    QString text(FamilyNotice::Kind kind) const;
    void setText(FamilyNotice::Kind kind, const QString &text); // an empty text: the built-in one again
    static QString fill(const QString &templateText, const QHash<QString, QString> &values);

private:
    QString m_file;
};

// Which applications the desktop has for an address scheme ("whatsapp",
// "https", "sms"): asked of the desktop's own registry (xdg-mime on Linux);
// a test sets its own answer.
using HandlerQuery = std::function<bool(const QString &scheme)>;
HandlerQuery &handlerQuery();

// The address that opens `message` to `internationalNumber`: WhatsApp's
// click-to-chat address when WhatsApp (its application, or a browser for
// WhatsApp Web) is there, else an sms: address when something handles SMS;
// empty when neither. `channel` says which was chosen.
QUrl addressFor(const QString &internationalNumber, const QString &message, const QString &chatAddress,
                FamilyNotice::Channel *channel);

} // namespace notices
