/*
 * Carries a received ration from the opening of its form to the stored row. begin() loads the
 * materials and stamps the opening moment; confirm() checks the typed texts and hands copies of
 * the form's state to runStore(), which looks for slips, may ask about them, and stores. The
 * question suspends runStore() until answerWarning() emits warningAnswered(), so a single
 * coroutine spans both sides of it. Quantities and notes are matched to materials by position
 * until they are keyed by item id.
 */
#include "RationRecorder.h"

#include "data/QuantityText.h"
#include "data/TypedNumber.h"
#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/ItemService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QCoroSignal>
#include <chrono>

namespace {
const QString failurePrefix = QStringLiteral("خطأ في تسجيل الحصة: ");
} // namespace

RationRecorder::RationRecorder(QObject *parent) : ScreenViewModel(parent) {}

void RationRecorder::setDashboard(DashboardProvider *dashboard)
{
    if (m_dashboard == dashboard)
        return;
    m_dashboard = dashboard;
    Q_EMIT dashboardChanged();
}

RationRecorder::RationDate RationRecorder::rationDate(std::optional<QDate> pickedDay,
                                                      const QDateTime &openedAt, int openedMicros)
{
    if (pickedDay) {
        const QDateTime midnight(*pickedDay, QTime(0, 0));
        return {records::localIso(midnight), pickedDay->toString(QStringLiteral("yyyy-MM"))};
    }
    // Text and month both come from the local time, so they agree at a month's end: 22:30 UTC on
    // 31 March is 01:30 on 1 April at UTC+3, and both say April.
    const QDateTime local = openedAt.toLocalTime();
    return {records::localIso(local, openedMicros), local.toString(QStringLiteral("yyyy-MM"))};
}

std::optional<qint64> RationRecorder::wholeNumber(const QString &text)
{
    // A sign is allowed: a negative quantity is a recorded fact, not a slip.
    typed::NumberRules rules;
    rules.negative = true;
    rules.whole = true;
    const typed::NumberReading reading = typed::readNumber(text, rules);
    if (!reading.ok())
        return std::nullopt;
    return qint64(*reading.value);
}

QString RationRecorder::numberError(const QString &text)
{
    // Blanks are content here: a number of blanks only is stored empty.
    return text.isEmpty() ? QStringLiteral("الرجاء إدخال رقم الحصة") : QString();
}

QString RationRecorder::quantityError(const QString &text)
{
    // Empty text is told apart from unreadable text, so the field can say which of the two it is.
    if (text.isEmpty())
        return QStringLiteral("أدخل الكمية");
    return wholeNumber(text) ? QString() : QStringLiteral("رقم غير صالح");
}

QVariantList RationRecorder::materials() const
{
    QVariantList out;
    out.reserve(m_items.size());
    // Today's families as the dashboard counts them (active and suspended).
    const bool counted = m_dashboard && !m_dashboard->isLoading();
    // While the dashboard still loads, persons is 0 and the due text below is left empty, since a
    // due of 0 would read as a real figure. With 30 persons and an adult quota of 1.5 it shows 45.
    const int persons = counted ? m_dashboard->totalPersons() : 0;
    for (const Item &item : m_items) {
        const QString due = quantity::wholeOrTenths(item.adultQuota * persons);
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("label"), QStringLiteral("كمية ") + item.name + QStringLiteral(" المستلمة (") +
                                          item.unit + QLatin1Char(')')},
            {QStringLiteral("due"), counted
                                        ? QStringLiteral("المستحق للعوائل: ") + due +
                                              (item.unit.isEmpty() ? QString() : QLatin1Char(' ') + item.unit)
                                        : QString()},
        });
    }
    return out;
}

QDate RationRecorder::selectedDate() const
{
    return m_pickedDay ? *m_pickedDay : m_openedAt.toLocalTime().date();
}

QString RationRecorder::dateText() const
{
    // Before the first begin() no moment is stamped, so the day is invalid and the text empty.
    const QDate day = selectedDate();
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void RationRecorder::begin()
{
    // A second press while the materials load would open two forms.
    if (m_starting)
        return;
    // The coroutine runs at once up to its first wait, so m_starting is already set when this call
    // returns.
    runStart();
}

QCoro::Task<> RationRecorder::runStart()
{
    m_starting = true;
    auto loading = co_await step(services()->items()->currentItems());
    if (loading.gone())
        co_return;
    // Released before the outcome is looked at, so the form can be asked for again after a failed
    // load or an empty list.
    m_starting = false;
    if (loading.failed()) {
        messageBar()->failure(failurePrefix + loading.error());
        co_return;
    }
    const QList<Item> items = *loading;
    if (items.isEmpty()) {
        messageBar()->warning(QStringLiteral("يجب تعريف المواد أولاً"));
        co_return;
    }
    m_items = items;
    // The present moment to the microsecond: kept, it is stored as it is.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // QDateTime keeps milliseconds only, so the rest is held apart: a count ending in 250031
    // microseconds gives .250 here and 31 in m_openedMicros, which rationDate() joins again.
    m_openedAt = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    m_openedMicros = int(micros % 1000);
    m_pickedDay.reset();
    // The new materials and date are announced before formReady(), so the form does not open on
    // those of the last time.
    Q_EMIT formChanged();
    Q_EMIT dateChanged();
    Q_EMIT formReady();
}

void RationRecorder::answerWarning(bool goOn)
{
    // Cleared first: a second answer before the first is taken is none.
    if (m_warning.isEmpty())
        return;
    m_warning.clear();
    Q_EMIT warningChanged();
    // This is the signal runStore() waits for; goOn becomes the result of that wait.
    Q_EMIT warningAnswered(goOn);
}

void RationRecorder::pickDay(const QString &day)
{
    // Text that is no ISO date gives an invalid QDate, which pickDate() ignores.
    pickDate(QDate::fromString(day, Qt::ISODate));
}

void RationRecorder::pickDate(const QDate &day)
{
    // Both end days are allowed. A refused day leaves the earlier choice in place.
    if (!day.isValid() || day < earliestDate() || day > latestDate())
        return;
    m_pickedDay = day;
    Q_EMIT dateChanged();
}

bool RationRecorder::confirm(const QString &rationNumber, const QStringList &quantityTexts,
                             const QStringList &arrivalNotes)
{
    // The count must match because runStore() reads one quantity for each form material by its
    // index.
    if (!numberError(rationNumber).isEmpty() || quantityTexts.size() != m_items.size())
        return false;
    QList<qint64> quantities;
    quantities.reserve(quantityTexts.size());
    for (const QString &text : quantityTexts) {
        if (!quantityError(text).isEmpty())
            return false;
        // The value is there: quantityError() is empty only for text that wholeNumber() can read.
        quantities.append(*wholeNumber(text));
    }
    sb::Json notes = sb::Json::object();
    // Notes may be fewer or more than the materials: a missing one counts as blank, a surplus one
    // is dropped.
    for (qsizetype i = 0; i < arrivalNotes.size() && i < m_items.size(); ++i)
        if (const QString note = arrivalNotes.at(i).trimmed(); !note.isEmpty())
            notes[m_items.at(i).id.toStdString()] = note.toStdString();
    // All of it is passed by value, so a later begin() or pickDay() cannot alter the ration being
    // stored. The true returned below says only that the texts passed; whether the row was stored
    // comes with finished().
    runStore(rationNumber.trimmed(), quantities, m_items, rationDate(m_pickedDay, m_openedAt, m_openedMicros),
             std::move(notes));
    return true;
}

QCoro::Task<> RationRecorder::runStore(QString rationNumber, QList<qint64> quantities, QList<Item> formItems,
                                       RationDate date, sb::Json arrivalNotes)
{
    const QString userId = services() ? services()->subscribers()->currentUserId() : QString();
    if (userId.isEmpty())
        co_return;
    QPointer<MessageBar> bar = messageBar();
    bar->notice(QStringLiteral("جاري إنشاء الحصة..."));
    // The common ending of a failed step. It uses this object, so gone() is tested before it is
    // called.
    const auto fail = [this, bar](const QString &error) {
        bar->hide();
        bar->failure(failurePrefix + error);
        Q_EMIT finished(false);
    };
    const QString noClient = QStringLiteral("no backend client");

    // The materials are read again: recordRation() gets this fresh list, while the quantities stay
    // tied to formItems, the list the agent filled in.
    auto loadingItems = co_await step(services()->items()->currentItems());
    if (loadingItems.gone())
        co_return;
    if (loadingItems.failed()) {
        fail(loadingItems.error());
        co_return;
    }
    const QList<Item> items = *loadingItems;
    if (items.isEmpty()) {
        bar->hide();
        bar->warning(QStringLiteral("لا يمكن إنشاء حصة بدون وجود مواد معرفة."));
        Q_EMIT finished(false);
        co_return;
    }
    // Asked for anew after a wait, since services() may have become null meanwhile.
    if (!services()) {
        fail(noClient);
        co_return;
    }
    // The whole list goes to recordRation(); only the shortage check below picks families by
    // status.
    auto loadingFamilies = co_await step(services()->subscribers()->everyFamily());
    if (loadingFamilies.gone())
        co_return;
    if (loadingFamilies.failed()) {
        fail(loadingFamilies.error());
        co_return;
    }
    if (!services()) {
        fail(noClient);
        co_return;
    }

    // The slips worth a question before the row is written.
    QStringList found;
    {
        const QString number = rationNumber;
        const QString month = date.yearMonth;
        auto sameNumber = co_await step(services()->rations()->rationsNumbered(number, month));
        if (sameNumber.gone())
            co_return;
        if (sameNumber.failed()) {
            fail(sameNumber.error());
            co_return;
        }
        for (const Ration &r : std::as_const(*sameNumber))
            // The moment kept left to right inside the Arabic line.
            found.append(QStringLiteral("• الحصة رقم %1 مسجّلة هذا الشهر من قبل (سُجّلت في \u2066%2\u2069).")
                             .arg(r.rationNumber,
                                  r.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
        // What the families the dashboard counts (active and suspended) are due.
        int persons = 0;
        for (const Subscriber &s : std::as_const(*loadingFamilies))
            if (s.status == QLatin1String("active") || s.status == QLatin1String("suspended"))
                persons += s.familySize();
        for (int i = 0; i < formItems.size(); ++i) {
            const Item &item = formItems.at(i);
            const double due = item.adultQuota * persons;
            // Strictly below: with 30 persons and a quota of 1.5 the due is 45, so 44 is reported
            // and 45 passes. A quantity of -5 passes the form's check but is reported here.
            if (double(quantities.at(i)) < due)
                found.append(QStringLiteral("• الكمية المستلمة من %1 أقل مما تستحقه عوائلك: المستلمة %2 %3، "
                                            "والمستحقة %4 %3.")
                                 .arg(item.name, QString::number(quantities.at(i)), item.unit,
                                      quantity::wholeOrTenths(due)));
        }
    }
    if (!found.isEmpty()) {
        bar->hide();
        m_warning = QStringLiteral("قبل تسجيل الحصة، انتبه:\n") + found.join(QLatin1Char('\n')) +
                    QStringLiteral("\nهل تريد تسجيلها رغم ذلك؟");
        Q_EMIT warningChanged();
        // Listening before asking: an answer given at once is not lost.
        auto answer = qCoro(this, &RationRecorder::warningAnswered);
        Q_EMIT warningRaised();
        const QPointer<RationRecorder> self(this);
        const bool goOn = co_await std::move(answer);
        // This wait does not go through step(), so the object's life is checked by hand. self
        // comes first because isGone() is a member call and needs the object alive.
        if (!self || isGone())
            co_return;
        if (!goOn) {
            // Nothing is written yet, and the materials and the date are untouched, so the form
            // only has to be shown again.
            Q_EMIT formReopened();
            Q_EMIT finished(false);
            co_return;
        }
        bar->notice(QStringLiteral("جاري إنشاء الحصة..."));
        if (!services()) {
            fail(noClient);
            co_return;
        }
    }

    NewRation ration;
    ration.userId = userId;
    // Here the positions end: each quantity is keyed by the id of the form material at the same
    // index.
    for (int i = 0; i < formItems.size(); ++i)
        ration.itemQuantities[formItems.at(i).id.toStdString()] = quantities.at(i);
    ration.rationNumber = rationNumber;
    ration.rationDate = date.text;
    ration.yearMonth = date.yearMonth;
    ration.arrivalNotes = std::move(arrivalNotes);
    auto storing = co_await step(services()->rations()->recordRation(ration, items, *loadingFamilies));
    if (storing.gone())
        co_return;
    if (storing.failed()) {
        fail(storing.error());
        co_return;
    }
    bar->hide();
    m_lastId = *storing;
    bar->success(QStringLiteral("تم تسجيل الحصة الجديدة بنجاح."));
    // The row is stored by now, so a reload that fails does not change the outcome: finished(true)
    // still follows.
    if (m_dashboard) {
        const auto reload = co_await step(m_dashboard->loadDashboardStats());
        if (reload.gone())
            co_return;
    }
    Q_EMIT finished(true);
}
