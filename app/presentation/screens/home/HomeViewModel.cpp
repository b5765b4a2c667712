/*
 * Runs the home tab's work: it reads the notifications, checks on first run whether the setup
 * dialog is due, and carries out sign-out and account deletion. Actions that need the backend
 * start a coroutine, which waits for a service and then changes members and emits signals for QML.
 * The fetch and both setup coroutines wait through step() and ask its result whether the screen is
 * gone before they touch a member. Sign-out and deletion await the service directly and hold what
 * they use afterwards in QPointers. The static time functions turn backend timestamps into the
 * Arabic ages shown in the menu.
 */
#include "HomeViewModel.h"

#include "presentation/SupportChat.h"
#include "presentation/screens/home/FigureCells.h"
#include "providers/MessageBar.h"
#include "services/AppSettings.h"
#include "services/AuthService.h"
#include "services/NotificationService.h"
#include "services/ProfileService.h"
#include "services/Services.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Rounded half away from zero, as whole number.
long long rounded(double value)
{
    return static_cast<long long>(std::llround(value));
}

// The amount for n of a unit: the dual and the plural of three to ten have
// their own words, every other count the singular after the number.
QString counted(long long n, const char *one, const char *two, const char *few, const char *many)
{
    // Only the seconds pass a word for one. The other units are counted from 1.5 or 2 upwards, so
    // their rounded count starts at 2 and the null pointer is never needed.
    if (n == 1 && one)
        return QString::fromUtf8(one);
    if (n == 2)
        return QString::fromUtf8(two);
    // 0 and everything above 10 fall through to the last form: 7 takes the plural, 11 the singular
    // after the number.
    if (n >= 3 && n <= 10)
        return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(few);
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(many);
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A string comes without its JSON quotes and any other value as its JSON text, so an id sent as
// the number 17 becomes "17" and compares as text.
QString jsonText(const sb::Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

HomeViewModel::HomeViewModel(QObject *parent) : ScreenViewModel(parent) {}

// ---------------------------------------------------------------- relative time

QString HomeViewModel::relativeTime(double s)
{
    if (!(s > 0))
        s = 0; // also NaN
    // The units stay fractional so that the limits below are tested before rounding: 100 s is 1.67
    // minutes, past the 90 s limit, and rounds to the dual "two minutes"; 75 days is 2.5 months
    // and rounds to three.
    const double m = s / 60;
    const double h = m / 60;
    const double d = h / 24;
    QString amount;
    if (s < 45)
        amount = counted(rounded(s), "ثانية واحدة", "ثانيتين", "ثواني", "ثانية");
    else if (s < 90)
        amount = QStringLiteral("دقيقة تقريباً");
    else if (m < 45)
        amount = counted(rounded(m), nullptr, "دقيقتين", "دقائق", "دقيقة");
    else if (m < 90)
        amount = QStringLiteral("ساعة تقريباً");
    else if (h < 24)
        amount = counted(rounded(h), nullptr, "ساعتين", "ساعات", "ساعة");
    else if (h < 48)
        amount = QStringLiteral("يوم");
    else if (d < 30)
        amount = counted(rounded(d), nullptr, "يومين", "ايام", "يوم");
    else if (d < 60)
        amount = QStringLiteral("شهر تقريباً");
    else if (d < 365)
        amount = counted(rounded(d / 30), nullptr, "شهرين", "اشهر", "شهر");
    else if (d / 365 < 2)
        amount = QStringLiteral("سنة تقريباً");
    else
        amount = counted(rounded(d / 365), nullptr, "سنتين", "سنوات", "سنة");
    return QStringLiteral("منذ ") + amount;
}

QDateTime HomeViewModel::parseTime(const QString &isoTime)
{
    // The backend writes microseconds (2026-12-15T06:01:02.123456+00:00), and
    // a blank in place of the T in some forms; Qt reads at most milliseconds.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // The whole trimmed text has to match. A date without a time, or text after the zone, gives an
    // invalid QDateTime, which relativeTime turns into an empty string.
    const QRegularExpressionMatch match = form.match(isoTime.trimmed());
    if (!match.hasMatch())
        return {};
    QString text = match.captured(1) + QLatin1Char('T') + match.captured(2);
    const QString fraction = match.captured(3);
    // Padding and then cutting gives exactly three digits: "5" becomes "500" and "123456" becomes
    // "123", cut off and not rounded.
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + (fraction + QStringLiteral("000")).left(3);
    // The zone is brought to the form ±hh:mm: "+03" and "+0300" both become "+03:00". "Z" and a
    // zone that already has its colon pass unchanged.
    QString zone = match.captured(4);
    if (zone.isEmpty())
        zone = QStringLiteral("Z");
    else if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    return QDateTime::fromString(text + zone, Qt::ISODateWithMs);
}

QString HomeViewModel::relativeTime(const QString &isoTime, const QDateTime &now)
{
    const QDateTime then = parseTime(isoTime);
    if (!then.isValid())
        return QString();
    // msecsTo compares instants, so the two times may be in different zones. A time after now
    // gives a negative number, which the other overload counts as zero.
    return relativeTime(static_cast<double>(then.msecsTo(now)) / 1000.0);
}

QString HomeViewModel::ageText(const QString &isoTime) const
{
    return relativeTime(isoTime, QDateTime::currentDateTimeUtc());
}

QVariantList HomeViewModel::figureCells(const QVariantList &itemStats)
{
    return homefigures::cellsForQml(itemStats);
}

// ---------------------------------------------------------------- notifications

void HomeViewModel::fetchNotifications()
{
    runFetch();
}

QCoro::Task<> HomeViewModel::runFetch()
{
    if (!services())
        co_return;
    auto read = step(services()->notifications()->notifications());
    auto fetched = co_await std::move(read);
    // This comes before any member is touched, since the screen may have gone during the wait.
    if (fetched.gone())
        co_return;
    // A failed read shows no notification.
    std::optional<sb::Json> rows;
    if (!fetched.failed())
        rows = std::move(*fetched);
    QVariantList list;
    bool unread = false;
    // A reply that is not an array is treated like a failed read: the list stays empty and the dot
    // off.
    if (rows && rows->is_array()) {
        try {
            // Read inside the try because it can throw. The handler then drops the rows as well,
            // so a list is never shown with an unknown unread state.
            const QString stored = NotificationService::lastOpenedId();
            for (const sb::Json &row : *rows) {
                if (!row.is_object())
                    continue;
                // A missing key gives an empty string, so each entry has all four keys for QML.
                const auto field = [&row](const char *key) {
                    const auto it = row.find(key);
                    return it == row.end() ? QString() : jsonText(*it);
                };
                QVariantMap entry;
                entry.insert(QStringLiteral("id"), field("id"));
                entry.insert(QStringLiteral("title"), field("title"));
                entry.insert(QStringLiteral("message"), field("message"));
                entry.insert(QStringLiteral("created_at"), field("created_at"));
                list.append(entry);
            }
            // Only the first entry is compared with the stored id, which relies on the backend
            // sending the newest first. An empty list is never unread.
            unread =
                !list.isEmpty() && textOf(list.constFirst().toMap().value(QStringLiteral("id"))) != stored;
        } catch (const std::exception &) {
            // The preference could not be read: as a failed fetch, nothing shows.
            list.clear();
            unread = false;
        }
    }
    // All three members are set before the single signal, which notifies all three properties;
    // emitting earlier would show QML a mixture of old and new values.
    m_notifications = list;
    m_hasUnread = unread;
    m_loadingNotifications = false;
    Q_EMIT notificationsChanged();
}

void HomeViewModel::menuOpened()
{
    if (m_notifications.isEmpty())
        return;
    // The write is on disk when this returns; nothing to wait for after it.
    try {
        // The id is stored before the dot is cleared, so the dot goes out only once the preference
        // is kept.
        NotificationService::setLastOpenedId(
            textOf(m_notifications.constFirst().toMap().value(QStringLiteral("id"))));
    } catch (const std::exception &) {
        return; // not stored: the dot stays, as it would on the next visit
    }
    if (m_hasUnread) {
        m_hasUnread = false;
        Q_EMIT notificationsChanged();
    }
}

// ---------------------------------------------------------------- first-run setup

void HomeViewModel::checkSetupAfterFirstFrame(QQuickItem *screen)
{
    // The flag is set only after this test, so a call with a null screen does not use up the one
    // check.
    if (!screen || m_setupCheckScheduled)
        return;
    m_setupCheckScheduled = true;
    // frameSwapped comes with every frame, hence the single-shot connection. It may be emitted on
    // the render thread; with this object as context the check runs on the object's own thread.
    const auto afterFrame = [this](QQuickWindow *window) {
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { runSetupCheck(); }, Qt::SingleShotConnection);
    };
    if (QQuickWindow *window = screen->window()) {
        afterFrame(window);
        return;
    }
    // The connection is known only after connect() returns, yet the lambda must cut it. Both share
    // it through this pointer.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(screen, &QQuickItem::windowChanged, this, [afterFrame, waiting](QQuickWindow *window) {
        // windowChanged also reports leaving a window, with null; the wait then goes on until
        // there is a real window.
        if (!window)
            return;
        QObject::disconnect(*waiting);
        afterFrame(window);
    });
}

void HomeViewModel::setSetupChecked()
{
    if (m_setupChecked)
        return;
    m_setupChecked = true;
    Q_EMIT setupCheckedChanged();
}

QCoro::Task<> HomeViewModel::runSetupCheck()
{
    ProfileService *profiles = services() ? services()->profiles() : nullptr;
    // Without a signed-in user there is nothing to ask, but the check still has to count as ended
    // so that setupChecked becomes true.
    if (!profiles || profiles->currentUserId().isEmpty()) {
        setSetupChecked();
        co_return;
    }
    auto check = co_await step(profiles->hasSeenSetupDialog());
    if (check.gone())
        co_return;
    // The failure is tested first because the value may be read only from a successful result.
    const bool seen = check.failed() || *check; // a failed check opens nothing
    if (!seen)
        Q_EMIT setupDialogDue();
    setSetupChecked();
}

void HomeViewModel::startSetup()
{
    runStartSetup();
}

QCoro::Task<> HomeViewModel::runStartSetup()
{
    ProfileService *profiles = services() ? services()->profiles() : nullptr;
    if (!profiles || profiles->currentUserId().isEmpty())
        co_return;
    // A counter and not a flag, since the button can be pressed again while an answer is pending.
    // With two presses it goes 0, 1, 2, 1, 0, and the signal is sent only on leaving and on
    // reaching 0.
    if (m_settingUp++ == 0)
        Q_EMIT settingUpChanged();
    const auto update = co_await step(profiles->markSetupDialogSeen());
    if (update.gone())
        co_return;
    if (--m_settingUp == 0)
        Q_EMIT settingUpChanged();
    // A failure leaves the dialog open; the button can be pressed again.
    if (update.done())
        Q_EMIT setupDone();
}

// ---------------------------------------------------------------- account

bool HomeViewModel::contactSupport()
{
    return sbui::openSupportChat(*m_settings, *messageBar());
}

// The type is tested as well because toBool() alone would also take a non-zero number or the
// string "true".
void HomeViewModel::familyFormClosed(const QVariant &result)
{
    // Only a true boolean is an added family (the form closes with undefined otherwise).
    if (isGone() || result.typeId() != QMetaType::Bool || !result.toBool())
        return;
    Q_EMIT familyAdded();
}

void HomeViewModel::signOut()
{
    runSignOut();
}

QCoro::Task<> HomeViewModel::runSignOut()
{
    // Once the wait is over nothing of this object is used, so the sign-out can end after the
    // screen has gone.
    QPointer<AuthService> auth = services() ? services()->auth() : nullptr;
    if (!auth)
        co_return;
    try {
        auto out = auth->signOut();
        co_await out;
    } catch (const std::exception &) {
        // Not reported: the local session is gone whatever the server said.
    }
}

QString HomeViewModel::deletionFailureText(const std::exception &error)
{
    if (const auto *backend = dynamic_cast<const sb::BackendError *>(&error)) {
        // Status 0 stands for a request that got no reply, as runDeletion itself uses it; the
        // error's own message is then shown further down.
        if (backend->status() != 0) {
            // The reply's own message, never its raw body; none: "خطأ غير معروف".
            const sb::Json &details = backend->details();
            QString message;
            if (details.is_string()) {
                message = jsonText(details);
            } else if (details.is_object()) {
                // The first key holding a non-empty string wins: {"error": "", "message": "x"}
                // gives "x". Values that are not strings are passed over.
                for (const char *key : {"error", "message", "msg", "error_description"}) {
                    const auto it = details.find(key);
                    if (it != details.end() && it->is_string() && !it->get<std::string>().empty()) {
                        message = jsonText(*it);
                        break;
                    }
                }
            }
            message = message.trimmed();
            return QStringLiteral("فشل الحذف: ") +
                   (message.isEmpty() ? QStringLiteral("خطأ غير معروف") : message);
        }
        return QStringLiteral("حدث خطأ: ") + backend->message();
    }
    return QStringLiteral("حدث خطأ: ") + QString::fromUtf8(error.what());
}

void HomeViewModel::deleteAccount()
{
    runDeletion();
}

QCoro::Task<> HomeViewModel::runDeletion()
{
    // Not step(): a deletion that succeeded ends the session even when the
    // screen went away meanwhile, and its failure has a text of its own.
    const QPointer<HomeViewModel> self(this);
    const auto shown = [self] { return self && !self->isGone(); };
    // These are fetched before the first wait, because afterwards this object may no longer exist
    // to be asked for them.
    QPointer<ProfileService> profiles = services() ? services()->profiles() : nullptr;
    QPointer<AuthService> auth = services() ? services()->auth() : nullptr;
    QPointer<MessageBar> bar = messageBar();
    std::optional<QString> failure;
    try {
        // Thrown inside the try so that a missing service takes the same path as a failed request,
        // with status 0.
        if (!profiles)
            throw sb::BackendError(0, QStringLiteral("no backend client"));
        auto removal = profiles->deleteAccount();
        co_await removal;
    } catch (const std::exception &e) {
        failure = deletionFailureText(e);
    }
    if (failure) {
        if (!shown())
            co_return;
        // The progress dialog is closed first, then the bar speaks. Both happen only while the
        // screen is there.
        Q_EMIT deletionEnded();
        if (bar)
            bar->notice(*failure);
        co_return;
    }
    if (shown()) {
        Q_EMIT deletionEnded();
        if (bar)
            bar->success(QStringLiteral("تم حذف الحساب بنجاح"), 2000);
    }
    // The pause is as long as the 2000 ms given with the success message. From here on only the
    // local auth pointer may be used, since this object may be gone.
    co_await QCoro::sleepFor(std::chrono::seconds(2));
    // The account is gone: its session ends whether or not the screen is still there.
    if (!auth)
        co_return;
    try {
        auto out = auth->signOut();
        co_await out;
    } catch (const std::exception &) {
    }
}
