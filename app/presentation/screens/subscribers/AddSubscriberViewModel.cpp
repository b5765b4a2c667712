/*
 * Backs a form that adds a family or edits an existing one, depending on whether m_record holds a
 * family. Saving validates the typed text, looks for another family with the same card number,
 * writes the row, and reports through the message bar and signals. A match stops the save with a
 * pending warning, which is answered either by opening that family or by saving again with a
 * one-time acceptance. The busy flag spans the whole save, so a second one can't start while the
 * first is suspended.
 */
#include "presentation/screens/subscribers/AddSubscriberViewModel.h"

#include "data/TypedNumber.h"
#include "providers/MessageBar.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QCoroSignal>
#include <QPointer>
#include <QRegularExpression>
#include <limits>
#include <utility>

AddSubscriberViewModel::AddSubscriberViewModel(QObject *parent) : ScreenViewModel(parent) {}

QVariant AddSubscriberViewModel::subscriber() const
{
    return m_record ? QVariant::fromValue(*m_record) : QVariant();
}

// A value holding a Subscriber switches to editing and overwrites the fields with that family's
// data. Anything else drops the record, leaving the typed fields as they are; if there was no
// record, nothing is signalled.
void AddSubscriberViewModel::setSubscriber(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || !value.canConvert<Subscriber>()) {
        if (!m_record)
            return;
        m_record.reset();
    } else {
        m_record = value.value<Subscriber>();
        m_name = m_record->headOfHouseholdName;
        m_phone = m_record->phone;
        m_cardNumber = m_record->rationCardNumber;
        m_persons = QString::number(m_record->familySize());
        m_notes = m_record->notes;
        m_status = m_record->status;
        Q_EMIT fieldsChanged();
    }
    Q_EMIT modeChanged();
}

void AddSubscriberViewModel::setActive(bool on)
{
    const QString status = on ? QStringLiteral("active") : QStringLiteral("suspended");
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT fieldsChanged();
}

// Returns the message to show, or an empty string when the text is acceptable. The sign is let
// through so that "-2" gets the "at least 1" message rather than "not a number".
QString AddSubscriberViewModel::checkPersons(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("الرجاء إدخال إجمالي عدد الأفراد");
    // Only the Western digits 0-9 make a whole number here (an optional sign is accepted).
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    // Parsed in 64 bits: "3000000000" converts but exceeds int and is refused below, while a
    // number too long even for 64 bits leaves ok false.
    const qlonglong n = wholeNumber.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
    if (!ok || n > std::numeric_limits<int>::max())
        return QStringLiteral("الرجاء إدخال رقم صحيح");
    if (n <= 0)
        return QStringLiteral("يجب أن يكون العدد 1 على الأقل");
    // A slip of the finger (a few extra zeros) would otherwise store millions of
    // member entries, copied again into every later ration's snapshot.
    if (n > kMaxPersons)
        return QStringLiteral("الرجاء إدخال عدد لا يزيد على %1").arg(kMaxPersons);
    return {};
}

// Runs all four checks before returning, so every faulty field shows its message at once. Text
// made only of spaces counts as missing.
bool AddSubscriberViewModel::validate()
{
    const auto required = [](const QString &text, const char16_t *message) {
        return text.trimmed().isEmpty() ? QString::fromUtf16(message) : QString();
    };
    m_nameError = required(m_name, u"الرجاء إدخال اسم رب الأسرة");
    m_phoneError = required(m_phone, u"الرجاء إدخال رقم الهاتف");
    m_cardNumberError = required(m_cardNumber, u"الرجاء إدخال رقم البطاقة التموينية");
    m_personsError = checkPersons(m_persons);
    Q_EMIT errorsChanged();
    return m_nameError.isEmpty() && m_phoneError.isEmpty() && m_cardNumberError.isEmpty() &&
           m_personsError.isEmpty();
}

sb::Json AddSubscriberViewModel::rowFor(const QString &userId) const
{
    bool ok = false;
    int persons = m_persons.trimmed().toInt(&ok);
    if (!ok)
        persons = 1;
    SubscriberService::Fields f;
    // An edited family keeps the user id it already has; the passed one serves new families only.
    f.userId = m_record ? m_record->userId : userId;
    f.name = m_name;
    f.phone = m_phone;
    f.cardNumber = m_cardNumber;
    f.persons = persons;
    f.status = m_status;
    f.notes = m_notes;
    return SubscriberService::row(f);
}

void AddSubscriberViewModel::reset()
{
    m_name.clear();
    m_phone.clear();
    m_cardNumber.clear();
    m_persons.clear();
    m_notes.clear();
    m_status = QStringLiteral("active");
    m_nameError.clear();
    m_phoneError.clear();
    m_cardNumberError.clear();
    m_personsError.clear();
    Q_EMIT fieldsChanged();
    Q_EMIT errorsChanged();
}

// The returned task is dropped: a QCoro task starts at once and carries on without being awaited.
void AddSubscriberViewModel::save(bool close)
{
    handleSave(close);
}

void AddSubscriberViewModel::saveDespiteDuplicate()
{
    if (m_duplicateWarning.isEmpty())
        return;
    // Dropping the warning first makes a repeated call return at the guard above. The save then
    // resumes with the close choice stored when the warning was raised.
    dropDuplicate();
    m_duplicateAccepted = true;
    handleSave(m_duplicateClose);
}

void AddSubscriberViewModel::openDuplicate()
{
    if (m_duplicateWarning.isEmpty() || !m_duplicate)
        return;
    // Copied before dropDuplicate(), which resets m_duplicate.
    const QVariant family = QVariant::fromValue(*m_duplicate);
    dropDuplicate();
    Q_EMIT openFamilyRequested(family);
}

void AddSubscriberViewModel::dropDuplicate()
{
    if (m_duplicateWarning.isEmpty())
        return;
    m_duplicateWarning.clear();
    m_duplicate.reset();
    Q_EMIT duplicateChanged();
}

QCoro::Task<> AddSubscriberViewModel::handleSave(bool close)
{
    if (busy())
        co_return;
    if (!validate())
        co_return;
    setBusy(true);
    SubscriberService *families = services()->subscribers();
    const QString userId = families->currentUserId();
    if (userId.isEmpty()) {
        setBusy(false);
        co_return;
    }
    const bool editing = m_record.has_value();
    // A card number one of the agent's families already has is far more often
    // a family entered twice than two families on one card: asked first.
    const bool cardChanged = !editing || typed::westernDigits(m_record->rationCardNumber.trimmed()) !=
                                             typed::westernDigits(m_cardNumber.trimmed());
    // The exchange spends the acceptance: it skips this one lookup, and the next save with a
    // changed card asks again.
    if (cardChanged && !std::exchange(m_duplicateAccepted, false)) {
        const QString card = m_cardNumber;
        const auto same = co_await step(families->familiesWithCard(card));
        if (same.gone())
            co_return;
        if (same.failed()) {
            messageBar()->failure(QStringLiteral("حدث خطأ: ") + same.error());
            setBusy(false);
            Q_EMIT saveFinished(false);
            co_return;
        }
        for (const Subscriber &s : std::as_const(*same)) {
            // The family being edited may come back from the lookup and isn't its own duplicate.
            if (editing && s.id == m_record->id)
                continue;
            m_duplicate = s;
            m_duplicateClose = close;
            m_duplicateWarning = QStringLiteral("رقم البطاقة التموينية %1 مسجّل لعائلة من عوائلك: %2 "
                                                "(%3 أفراد). هل تريد فتح تلك العائلة، أم حفظ هذه عائلةً ثانية "
                                                "بالرقم نفسه؟")
                                     .arg(s.rationCardNumber, s.headOfHouseholdName)
                                     .arg(s.familySize());
            // Busy is released before the signal, since a save started from its handler would
            // otherwise return at the busy check.
            setBusy(false);
            Q_EMIT duplicateChanged();
            co_return;
        }
    }
    const sb::Json row = rowFor(userId);
    const QString id = editing ? m_record->id : QString();

    // Needed for the wait at the end, which awaits a signal directly instead of going through
    // step().
    const QPointer<AddSubscriberViewModel> self(this);
    auto task = editing ? families->updateFamily(id, row) : families->addFamily(row);
    const auto saved = co_await step(std::move(task));
    if (saved.gone())
        co_return;

    if (saved.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + saved.error());
        setBusy(false);
        Q_EMIT saveFinished(false);
        co_return;
    }

    MessageBar *bar = messageBar();
    bar->success(editing ? QStringLiteral("تم تحديث البيانات بنجاح")
                         : QStringLiteral("تمت إضافة المشترك بنجاح"));
    // Tells that the write succeeded, ahead of the wait below; finished follows only when the form
    // is to close.
    Q_EMIT saveFinished(true);
    if (!close) {
        reset();
        setBusy(false);
        co_return;
    }
    // The form closes once its success bar has gone (the progress indicator stays meanwhile).
    const int serial = bar->serial();
    QPointer<MessageBar> barGuard(bar);
    // The signal can fire for other changes, so the state is checked again each time. A different
    // serial means another message has replaced this one, which also ends the wait, as does the
    // bar's destruction.
    while (barGuard && barGuard->shown() && barGuard->serial() == serial) {
        co_await qCoro(barGuard.data(), &MessageBar::changed);
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT finished(true);
}
