/*
 * Loads the collectors of one family, offers them to QML as maps, and adds, changes or removes one
 * through the collector service. save() and remove() refuse to start while busy and then run the
 * coroutines write() and removeCollector(). After a successful write these send saved() and read
 * the list again, so the rows shown come from the service and not from the typed fields. reload()
 * numbers its reads, so an answer overtaken by a newer read is dropped.
 */
#include "presentation/screens/subscriber_details/FamilyCollectorsViewModel.h"

#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QLocale>
#include <QPointer>

FamilyCollectorsViewModel::FamilyCollectorsViewModel(QObject *parent) : ScreenViewModel(parent) {}

void FamilyCollectorsViewModel::setFamilyId(const QString &id)
{
    if (m_familyId == id)
        return;
    m_familyId = id;
    Q_EMIT familyIdChanged();
    // Before the services and the message bar are set, the id is just stored; start() does the
    // first load.
    if (services() && messageBar())
        load();
}

void FamilyCollectorsViewModel::start()
{
    load();
}

void FamilyCollectorsViewModel::load()
{
    if (m_familyId.isEmpty() || !services())
        return;
    reload();
}

QVariantList FamilyCollectorsViewModel::collectors() const
{
    // The date is taken at each call, so "expired" is judged by the day on which the list is asked
    // for.
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    const QLocale arabic(QLocale::Arabic);
    QVariantList out;
    for (const FamilyCollector &c : m_collectors) {
        QVariantMap m;
        m.insert(QStringLiteral("id"), c.id);
        m.insert(QStringLiteral("name"), c.name);
        m.insert(QStringLiteral("relation"), c.relation);
        m.insert(QStringLiteral("phone"), c.phone);
        m.insert(QStringLiteral("idNumber"), c.idNumber);
        m.insert(QStringLiteral("note"), c.note);
        // The same date goes out twice: in ISO form, which dateOf() can read back on saving, and
        // in Arabic locale form for display.
        m.insert(QStringLiteral("validUntil"),
                 c.validUntil.isValid() ? c.validUntil.toString(Qt::ISODate) : QString());
        m.insert(QStringLiteral("validUntilText"),
                 c.validUntil.isValid() ? arabic.toString(c.validUntil, QStringLiteral("yyyy/MM/dd"))
                                        : QString());
        m.insert(QStringLiteral("expired"), c.expiredOn(today));
        m.insert(QStringLiteral("label"),
                 c.relation.isEmpty() ? c.name
                                      : c.name + QStringLiteral(" (") + c.relation + QLatin1Char(')'));
        out.append(m);
    }
    return out;
}

// Tries the padded patterns, then those with single digits, so 2027-12-31 and 2027/1/5 are both
// read. Empty and unreadable text both give an invalid date; dateError() tells the two apart.
QDate FamilyCollectorsViewModel::dateOf(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/MM/dd"),
                                  QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d")}) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return d;
    }
    return {};
}

QString FamilyCollectorsViewModel::dateError(const QString &text) const
{
    if (text.trimmed().isEmpty() || dateOf(text).isValid())
        return {};
    return QStringLiteral("اكتب التاريخ هكذا: 2027/12/31");
}

CollectedBy FamilyCollectorsViewModel::fromChoice(const QVariantMap &choice)
{
    CollectedBy who;
    // Keys missing from the map read as empty strings, so an incomplete choice still gives a value
    // here.
    who.kind = CollectedBy::kindOf(choice.value(QStringLiteral("kind")).toString());
    who.collectorId = choice.value(QStringLiteral("collectorId")).toString();
    who.name = choice.value(QStringLiteral("name")).toString().trimmed();
    return who;
}

QCoro::Task<> FamilyCollectorsViewModel::reload()
{
    // Each call takes the next number. If family A is read as 1 and the page moves to B as 2, A's
    // late answer finds 1 != 2 and is dropped, its error message included.
    const int generation = ++m_generation;
    const QString familyId = m_familyId;
    auto read = services()->collectors()->collectorsOfFamily(familyId);
    auto rows = co_await step(std::move(read));
    if (rows.gone() || generation != m_generation)
        co_return;
    if (rows.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ في جلب المخوّلين بالاستلام: ") + rows.error());
        co_return;
    }
    m_collectors = *rows;
    Q_EMIT collectorsChanged();
}

void FamilyCollectorsViewModel::save(const QVariantMap &fields)
{
    if (busy())
        return;
    write(fields);
}

// Takes the fields by value, since the coroutine can outlive the caller's map. The result is true
// once the collector is written, even if reading the list again fails.
QCoro::Task<bool> FamilyCollectorsViewModel::write(QVariantMap fields)
{
    FamilyCollector c;
    c.id = fields.value(QStringLiteral("id")).toString();
    c.subscriberId = m_familyId;
    c.name = fields.value(QStringLiteral("name")).toString().trimmed();
    c.relation = fields.value(QStringLiteral("relation")).toString();
    c.phone = fields.value(QStringLiteral("phone")).toString();
    c.idNumber = fields.value(QStringLiteral("idNumber")).toString();
    c.note = fields.value(QStringLiteral("note")).toString();
    const QString date = fields.value(QStringLiteral("validUntil")).toString();
    c.validUntil = dateOf(date);
    // Both checks come before setBusy(true), so these early returns leave no busy state behind.
    if (c.name.isEmpty()) {
        messageBar()->warning(QStringLiteral("الرجاء إدخال اسم المخوّل بالاستلام."), 4000);
        co_return false;
    }
    // An invalid validUntil is allowed when the field was empty, meaning no end; the text itself
    // is checked to refuse the unreadable case.
    if (!dateError(date).isEmpty()) {
        messageBar()->warning(dateError(date), 4000);
        co_return false;
    }
    setBusy(true);
    bool ok = false;
    // No id means a new collector; with an id the existing one is changed.
    if (c.id.isEmpty()) {
        auto task = services()->collectors()->addCollector(c);
        auto added = co_await step(std::move(task));
        if (added.gone())
            co_return false;
        ok = added.done();
        if (added.failed())
            messageBar()->failure(QStringLiteral("حدث خطأ: ") + added.error());
    } else {
        auto task = services()->collectors()->updateCollector(c);
        auto changed = co_await step(std::move(task));
        if (changed.gone())
            co_return false;
        ok = changed.done();
        if (changed.failed())
            messageBar()->failure(QStringLiteral("حدث خطأ: ") + changed.error());
    }
    setBusy(false);
    // The failure message was already shown in the branch above. saved() is not sent, so the
    // dialog stays open with what was typed.
    if (!ok)
        co_return false;
    messageBar()->success(QStringLiteral("تم حفظ المخوّل بالاستلام."), 4000);
    // Sent before the list is read again, so the dialog need not wait for that read.
    Q_EMIT saved();
    auto again = reload();
    co_await again;
    co_return true;
}

void FamilyCollectorsViewModel::remove(const QString &id)
{
    if (busy())
        return;
    removeCollector(id);
}

QCoro::Task<> FamilyCollectorsViewModel::removeCollector(QString id)
{
    setBusy(true);
    auto task = services()->collectors()->removeCollector(id);
    auto removed = co_await step(std::move(task));
    if (removed.gone())
        co_return;
    // Busy ends on success and failure alike, before either message, so the page can be used again
    // while the list is read.
    setBusy(false);
    if (removed.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + removed.error());
        co_return;
    }
    messageBar()->success(QStringLiteral("تم حذف المخوّل بالاستلام."), 4000);
    Q_EMIT saved();
    auto again = reload();
    co_await again;
}
