#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/ProfileService.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The agent's own profile: four texts loaded from his `profiles` row and
// written back. Busy from the start, since the screen opens on the load; the
// form is hidden while busy, so only one request runs at a time. Fields are
// checked only on save, for being empty once trimmed.
class ProfileViewModel : public ScreenViewModel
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

public:
    explicit ProfileViewModel(QObject *parent = nullptr);

    QString fullNameError() const { return m_fullNameError; }
    QString phoneNumberError() const { return m_phoneNumberError; }
    QString agencyNumberError() const { return m_agencyNumberError; }
    QString addressError() const { return m_addressError; }

    Q_INVOKABLE void loadProfile();
    Q_INVOKABLE void saveProfile();

Q_SIGNALS:
    void textsChanged();
    void errorsChanged();
    // The profile was stored: the screen closes.
    void saved();

protected:
    // The screen opens on the load.
    void start() override;

private:
    bool validate();
    QCoro::Task<> runLoad();
    QCoro::Task<> runSave(Profile profile);

    QString m_profileId; // the loaded row's, carried into the record that is saved
    QString m_fullName;
    QString m_phoneNumber;
    QString m_agencyNumber;
    QString m_address;
    QString m_fullNameError;
    QString m_phoneNumberError;
    QString m_agencyNumberError;
    QString m_addressError;
};
