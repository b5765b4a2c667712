/*
 * Loads the agent's profile into the form's texts, checks them and writes them back. start() runs
 * the load; a save passes through saveProfile(), validate() and then runSave(), and saved() goes
 * out only once the write succeeded. The busy flag spans both requests and is what keeps a save
 * from starting during either.
 */
#include "ProfileViewModel.h"

#include "providers/MessageBar.h"
#include "services/Services.h"

ProfileViewModel::ProfileViewModel(QObject *parent) : ScreenViewModel(parent)
{
    setBusy(true);
}

void ProfileViewModel::start()
{
    loadProfile();
}

void ProfileViewModel::loadProfile()
{
    runLoad();
}

QCoro::Task<> ProfileViewModel::runLoad()
{
    setBusy(true);
    // When the screen went away during the wait, the coroutine leaves without touching a member.
    auto loaded = co_await step(services()->profiles()->getProfile());
    if (loaded.gone())
        co_return;
    if (loaded.done()) {
        m_fullName = loaded->fullName;
        m_phoneNumber = loaded->phoneNumber;
        m_agencyNumber = loaded->agencyNumber;
        m_address = loaded->address;
        m_profileId = loaded->id;
        Q_EMIT textsChanged();
    }
    // Cleared after a failed read too, otherwise saveProfile() would keep returning at its busy
    // check.
    setBusy(false);
    if (loaded.failed())
        messageBar()->failure(QStringLiteral("خطأ في جلب البيانات: ") + loaded.error());
}

bool ProfileViewModel::validate()
{
    const auto check = [](const QString &text, const char *message) {
        return text.trimmed().isEmpty() ? QString::fromUtf8(message) : QString();
    };
    // The four checks run before the result is returned, so one attempt marks all the fields left
    // empty; a text of three spaces counts as empty, and a field that passes loses its old
    // message.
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
    if (busy())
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
    setBusy(true);
    const auto stored = co_await step(services()->profiles()->updateProfile(std::move(profile)));
    if (stored.gone())
        co_return;
    if (stored.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في حفظ البيانات: ") + stored.error());
        setBusy(false);
        co_return;
    }
    messageBar()->success(QStringLiteral("تم حفظ الملف الشخصي بنجاح!"), 4000);
    setBusy(false);
    Q_EMIT saved();
}
