#pragma once

#include "services/ProfileService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Services;

// The agent's own profile: four texts loaded from his `profiles` row and
// written back. Busy from the start, since the screen opens on the load; the
// form is hidden while busy, so only one request runs at a time. Fields are
// checked only on save, for being empty once trimmed.
class ProfileViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fullName MEMBER m_fullName NOTIFY textsChanged)
    Q_PROPERTY(QString phoneNumber MEMBER m_phoneNumber NOTIFY textsChanged)
    Q_PROPERTY(QString agencyNumber MEMBER m_agencyNumber NOTIFY textsChanged)
    Q_PROPERTY(QString address MEMBER m_address NOTIFY textsChanged)
    // Each field's message after the last save attempt, empty when it passed.
    Q_PROPERTY(QString fullNameError READ fullNameError NOTIFY errorsChanged)
    Q_PROPERTY(QString phoneNumberError READ phoneNumberError NOTIFY errorsChanged)
    Q_PROPERTY(QString agencyNumberError READ agencyNumberError NOTIFY errorsChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ProfileViewModel(QObject *parent = nullptr);

    // Services of another client than the run's (tests).
    void setServices(Services *services);

    QString fullNameError() const { return m_fullNameError; }
    QString phoneNumberError() const { return m_phoneNumberError; }
    QString agencyNumberError() const { return m_agencyNumberError; }
    QString addressError() const { return m_addressError; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void loadProfile();
    Q_INVOKABLE void saveProfile();
    // The screen has left the stack; answers that come later change nothing.
    Q_INVOKABLE void screenClosed() { m_closed = true; }

Q_SIGNALS:
    void textsChanged();
    void errorsChanged();
    void busyChanged();
    // The profile was stored: the screen closes.
    void saved();

private:
    bool validate();
    void setBusy(bool busy);
    QCoro::Task<> runLoad();
    QCoro::Task<> runSave(Profile profile);

    QPointer<ProfileService> m_service;
    QString m_profileId; // the loaded row's, carried into the record that is saved
    QString m_fullName;
    QString m_phoneNumber;
    QString m_agencyNumber;
    QString m_address;
    QString m_fullNameError;
    QString m_phoneNumberError;
    QString m_agencyNumberError;
    QString m_addressError;
    bool m_busy = true;
    bool m_closed = false;
};
