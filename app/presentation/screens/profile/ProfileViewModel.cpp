#include "ProfileViewModel.h"

#include "AppObjects.h"
#include "presentation/ScreenGuard.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <exception>
#include <optional>

namespace {
QString messageOf(const std::exception &e)
{
    if (const auto *backend = dynamic_cast<const sb::BackendError *>(&e))
        return backend->message();
    return QString::fromUtf8(e.what());
}
} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent)
    : QObject(parent), m_service(AppObjects::services()->profiles())
{
}

void ProfileViewModel::setServices(Services *services)
{
    m_service = services->profiles();
}

void ProfileViewModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ProfileViewModel::loadProfile()
{
    runLoad();
}

QCoro::Task<> ProfileViewModel::runLoad()
{
    ScreenGuard guard(this);
    setBusy(true);
    std::optional<Profile> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await m_service->getProfile();
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || m_closed)
        co_return; // the screen was closed meanwhile
    if (loaded) {
        m_fullName = loaded->fullName;
        m_phoneNumber = loaded->phoneNumber;
        m_agencyNumber = loaded->agencyNumber;
        m_address = loaded->address;
        m_profileId = loaded->id;
        Q_EMIT textsChanged();
    }
    setBusy(false);
    if (failure)
        AppObjects::messageBar()->failure(QStringLiteral("خطأ في جلب البيانات: ") + *failure);
}

bool ProfileViewModel::validate()
{
    const auto check = [](const QString &text, const char *message) {
        return text.trimmed().isEmpty() ? QString::fromUtf8(message) : QString();
    };
    m_fullNameError = check(m_fullName, "الرجاء إدخال الاسم");
    m_phoneNumberError = check(m_phoneNumber, "الرجاء إدخال رقم الهاتف");
    m_agencyNumberError = check(m_agencyNumber, "الرجاء إدخال رقم الوكالة");
    m_addressError = check(m_address, "الرجاء إدخال العنوان");
    Q_EMIT errorsChanged();
    return m_fullNameError.isEmpty() && m_phoneNumberError.isEmpty() && m_agencyNumberError.isEmpty() &&
           m_addressError.isEmpty();
}

void ProfileViewModel::saveProfile()
{
    // The form is hidden while busy; a call that still arrives would be a second request.
    if (m_busy)
        return;
    if (!validate())
        return;
    Profile profile;
    profile.id = m_profileId;
    profile.fullName = m_fullName.trimmed();
    profile.phoneNumber = m_phoneNumber.trimmed();
    profile.agencyNumber = m_agencyNumber.trimmed();
    profile.address = m_address.trimmed();
    runSave(std::move(profile));
}

QCoro::Task<> ProfileViewModel::runSave(Profile profile)
{
    ScreenGuard guard(this);
    setBusy(true);
    std::optional<QString> failure;
    try {
        co_await m_service->updateProfile(std::move(profile));
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || m_closed)
        co_return; // the screen was closed meanwhile
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("خطأ في حفظ البيانات: ") + *failure);
        setBusy(false);
        co_return;
    }
    AppObjects::messageBar()->success(QStringLiteral("تم حفظ الملف الشخصي بنجاح!"), 4000);
    setBusy(false);
    Q_EMIT saved();
}
