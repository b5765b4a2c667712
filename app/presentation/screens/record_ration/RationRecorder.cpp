#include "RationRecorder.h"

#include "AppObjects.h"
#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"
#include "presentation/ScreenGuard.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/ItemService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <chrono>
#include <exception>

namespace {
QString messageOf(const std::exception &e)
{
    if (const auto *backend = dynamic_cast<const sb::BackendError *>(&e))
        return backend->message();
    return QString::fromUtf8(e.what());
}

const QString failurePrefix = QStringLiteral("خطأ في تسجيل الحصة: ");
} // namespace

RationRecorder::RationRecorder(QObject *parent) : QObject(parent) {}

void RationRecorder::setServices(Services *services)
{
    m_services = services;
}

void RationRecorder::setDashboard(DashboardProvider *dashboard)
{
    m_dashboard = dashboard;
}

Services *RationRecorder::services() const
{
    return m_services ? m_services.data() : AppObjects::services();
}

DashboardProvider *RationRecorder::dashboard() const
{
    return m_dashboard ? m_dashboard.data() : AppObjects::dashboard();
}

RationRecorder::RationDate RationRecorder::rationDate(std::optional<QDate> pickedDay,
                                                      const QDateTime &openedAt, int openedMicros)
{
    if (pickedDay) {
        const QDateTime midnight(*pickedDay, QTime(0, 0));
        return {records::localIso(midnight), pickedDay->toString(QStringLiteral("yyyy-MM"))};
    }
    const QDateTime local = openedAt.toLocalTime();
    return {records::localIso(local, openedMicros), local.toString(QStringLiteral("yyyy-MM"))};
}

std::optional<qint64> RationRecorder::wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    int start = 0;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        start = 1;
    if (t.size() == start)
        return std::nullopt;
    for (int i = start; i < t.size(); ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt; // beyond 64 bits
    return value;
}

QString RationRecorder::numberError(const QString &text)
{
    // Blanks are content here: a number of blanks only is stored empty.
    return text.isEmpty() ? QStringLiteral("الرجاء إدخال رقم الحصة") : QString();
}

QString RationRecorder::quantityError(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("أدخل الكمية");
    return wholeNumber(text) ? QString() : QStringLiteral("رقم غير صالح");
}

QVariantList RationRecorder::materials() const
{
    QVariantList out;
    out.reserve(m_items.size());
    for (const Item &item : m_items) {
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("label"), QStringLiteral("كمية ") + item.name + QStringLiteral(" المستلمة (") +
                                          item.unit + QLatin1Char(')')},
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
    const QDate day = selectedDate();
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void RationRecorder::start()
{
    // A second press while the materials load would open two forms.
    if (m_starting)
        return;
    runStart();
}

QCoro::Task<> RationRecorder::runStart()
{
    ScreenGuard guard(this);
    m_starting = true;
    QList<Item> items;
    std::optional<QString> failure;
    try {
        auto loading = services()->items()->currentItems();
        items = co_await loading;
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard)
        co_return;
    m_starting = false;
    if (failure) {
        AppObjects::messageBar()->failure(failurePrefix + *failure);
        co_return;
    }
    if (items.isEmpty()) {
        AppObjects::messageBar()->warning(QStringLiteral("يجب تعريف المواد أولاً"));
        co_return;
    }
    m_items = items;
    // The present moment to the microsecond: kept, it is stored as it is.
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    m_openedAt = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    m_openedMicros = int(micros % 1000);
    m_pickedDay.reset();
    Q_EMIT formChanged();
    Q_EMIT dateChanged();
    Q_EMIT formReady();
}

void RationRecorder::pickDay(const QString &day)
{
    pickDate(QDate::fromString(day, Qt::ISODate));
}

void RationRecorder::pickDate(const QDate &day)
{
    if (!day.isValid() || day < earliestDate() || day > latestDate())
        return;
    m_pickedDay = day;
    Q_EMIT dateChanged();
}

bool RationRecorder::confirm(const QString &rationNumber, const QStringList &quantityTexts)
{
    if (!numberError(rationNumber).isEmpty() || quantityTexts.size() != m_items.size())
        return false;
    QList<qint64> quantities;
    quantities.reserve(quantityTexts.size());
    for (const QString &text : quantityTexts) {
        if (!quantityError(text).isEmpty())
            return false;
        quantities.append(*wholeNumber(text));
    }
    runStore(rationNumber.trimmed(), quantities, m_items,
             rationDate(m_pickedDay, m_openedAt, m_openedMicros));
    return true;
}

QCoro::Task<> RationRecorder::runStore(QString rationNumber, QList<qint64> quantities, QList<Item> formItems,
                                       RationDate date)
{
    ScreenGuard guard(this);
    QPointer<Services> set = services();
    const QString userId = set ? set->subscribers()->currentUserId() : QString();
    if (userId.isEmpty())
        co_return;
    MessageBar *bar = AppObjects::messageBar();
    bar->notice(QStringLiteral("جاري إنشاء الحصة..."));

    std::optional<QString> failure;
    QString id;
    try {
        auto loadingItems = set->items()->currentItems();
        const QList<Item> items = co_await loadingItems;
        if (items.isEmpty()) {
            if (guard) {
                bar->hide();
                bar->warning(QStringLiteral("لا يمكن إنشاء حصة بدون وجود مواد معرفة."));
                Q_EMIT finished(false);
            }
            co_return;
        }
        if (!set)
            throw sb::BackendError(0, QStringLiteral("no backend client"));
        auto loadingFamilies = set->subscribers()->everyFamily();
        const QList<Subscriber> families = co_await loadingFamilies;
        if (!set)
            throw sb::BackendError(0, QStringLiteral("no backend client"));

        NewRation ration;
        ration.userId = userId;
        for (int i = 0; i < formItems.size(); ++i)
            ration.itemQuantities[formItems.at(i).id.toStdString()] = quantities.at(i);
        ration.rationNumber = rationNumber;
        ration.rationDate = date.text;
        ration.yearMonth = date.yearMonth;
        auto storing = set->rations()->recordRation(ration, items, families);
        id = co_await storing;
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard)
        co_return;
    bar->hide();
    if (failure) {
        bar->failure(failurePrefix + *failure);
        Q_EMIT finished(false);
        co_return;
    }
    m_lastId = id;
    bar->success(QStringLiteral("تم تسجيل الحصة الجديدة بنجاح."));
    if (DashboardProvider *figures = dashboard()) {
        auto reload = figures->loadDashboardStats();
        co_await reload;
        if (!guard)
            co_return;
    }
    Q_EMIT finished(true);
}
