#pragma once

#include "presentation/ScreenViewModel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>

class AppSettings;
class QQuickItem;

// The home tab's own steps: the notifications with their unread dot, the
// first-run setup check, sign-out and the deletion of the account. The
// statistics are DashboardProvider's. Every step that waits stops silently
// when the screen has gone meanwhile.
class HomeViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Each: {id, title, message, created_at}, newest first.
    // The support button's number and address.
    Q_PROPERTY(AppSettings *settings MEMBER m_settings NOTIFY settingsChanged REQUIRED)
    Q_PROPERTY(QVariantList notifications READ notifications NOTIFY notificationsChanged)
    Q_PROPERTY(bool hasUnreadNotifications READ hasUnreadNotifications NOTIFY notificationsChanged)
    Q_PROPERTY(bool isLoadingNotifications READ isLoadingNotifications NOTIFY notificationsChanged)
    // The first-run setup check has ended, whatever it found (or failed).
    Q_PROPERTY(bool setupChecked READ setupChecked NOTIFY setupCheckedChanged)
    // The setup dialog's button is being answered (the button stays usable).
    Q_PROPERTY(bool settingUp READ settingUp NOTIFY settingUpChanged)

public:
    explicit HomeViewModel(QObject *parent = nullptr);

    QVariantList notifications() const { return m_notifications; }
    bool hasUnreadNotifications() const { return m_hasUnread; }
    bool isLoadingNotifications() const { return m_loadingNotifications; }
    bool setupChecked() const { return m_setupChecked; }
    bool settingUp() const { return m_settingUp > 0; }

    // "منذ " and the Arabic amount for `elapsedSeconds` (a clock running a
    // little behind the backend's counts as no time at all).
    static QString relativeTime(double elapsedSeconds);
    // The same from an ISO-8601 time (any number of fraction digits, with or
    // without zone; without one it is UTC) to `now`; empty when unreadable.
    static QString relativeTime(const QString &isoTime, const QDateTime &now);
    static QDateTime parseTime(const QString &isoTime);
    // For the menu: the age of `isoTime` now.
    Q_INVOKABLE QString ageText(const QString &isoTime) const;
    // The figures table's cells for DashboardProvider.itemStats (FigureCells.h).
    Q_INVOKABLE static QVariantList figureCells(const QVariantList &itemStats);

    // Reads the notifications and the stored preference; once per screen.
    Q_INVOKABLE void fetchNotifications();
    // The menu was opened: the newest notification counts as seen.
    Q_INVOKABLE void menuOpened();
    // After `screen` has drawn its first frame, asks whether the agent still
    // has to set up his account; `setupDialogDue` says so.
    Q_INVOKABLE void checkSetupAfterFirstFrame(QQuickItem *screen);
    // The setup dialog's button: records the setup, then `setupDone`.
    Q_INVOKABLE void startSetup();
    // The chat with technical support; the message bar says when it cannot open.
    Q_INVOKABLE bool contactSupport();
    Q_INVOKABLE void signOut();
    // The family form pushed from here closed with `result`: true when a
    // family was added, then `familyAdded` while the screen is shown.
    Q_INVOKABLE void familyFormClosed(const QVariant &result);
    // Deletes the account; `deletionEnded` closes the progress dialog before
    // the message bar says how it went.
    Q_INVOKABLE void deleteAccount();

    // The message bar's text for a failed deletion: a refusal of the function
    // gives "فشل الحذف: " and its reply's body as text, anything else (the
    // backend not reached) "حدث خطأ: " and the error's text.
    static QString deletionFailureText(const std::exception &error);

Q_SIGNALS:
    void settingsChanged();
    void notificationsChanged();
    void setupCheckedChanged();
    void settingUpChanged();
    void setupDialogDue();
    void setupDone();
    void deletionEnded();
    void familyAdded();

private:
    QPointer<AppSettings> m_settings;
    QCoro::Task<> runFetch();
    QCoro::Task<> runSetupCheck();
    void setSetupChecked();
    QCoro::Task<> runStartSetup();
    QCoro::Task<> runSignOut();
    QCoro::Task<> runDeletion();

    QVariantList m_notifications;
    bool m_hasUnread = false;
    bool m_loadingNotifications = true;
    bool m_setupCheckScheduled = false;
    bool m_setupChecked = false;
    int m_settingUp = 0; // presses being answered
};
