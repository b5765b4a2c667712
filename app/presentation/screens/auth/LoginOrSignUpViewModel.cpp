/*
 * Checks the sign-in or sign-up form, sends it, and turns the outcome into field messages, bar
 * messages or a confirmation request. A press runs submit(), submitTask() and validate(), then one
 * request through toldFailures(), which decides what the user hears of a failure. The busy flag
 * spans the request and keeps a second one out; after a sign-up without a session it stays set
 * until confirmationClosed() clears it. Each wait is followed by a gone() test before a member is
 * used again.
 */
#include "presentation/screens/auth/LoginOrSignUpViewModel.h"

#include "presentation/SupportChat.h"
#include "providers/MessageBar.h"
#include "services/AuthService.h"
#include "services/Services.h"

#include <QRegularExpression>
#include <optional>
#include <stdexcept>

namespace {

// Matched from the first character of the address as typed; anything may follow
// the match. `+-/` is a range (+ , - . /); the last dot is a literal dot.
const QRegularExpression &emailPattern()
{
    // Compiled on the first call and shared afterwards. After the @, `b.c1` passes on its part
    // `b.c`, while `b-c.d` fails because no hyphen may stand between the @ and the dot.
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~-]+@[a-zA-Z0-9]+\\.[a-zA-Z]+"));
    return pattern;
}

struct ErrorText
{
    const char *fragment; // lower case
    const char *text;
};

// Checked in this order against the backend's message in lower case.
constexpr ErrorText kErrorTexts[] = {
    {"invalid login credentials", "البريد الإلكتروني أو كلمة المرور غير صحيحة."},
    {"email not confirmed", "الرجاء تفعيل حسابك أولاً عبر الرابط الذي تم إرساله إلى بريدك الإلكتروني."},
    {"user already registered", "هذا البريد الإلكتروني مستخدم بالفعل."},
    {"password should be at least 6 characters", "كلمة المرور يجب أن تكون 6 أحرف على الأقل."},
    {"is invalid", "البريد الإلكتروني الذي أدخلته غير صالح. يرجى استخدام بريد إلكتروني حقيقي."},
};

// Only an authentication failure is told to the agent, as its Arabic text;
// after any other the form can simply be sent again: no value, no failure.
template <typename T> QCoro::Task<std::optional<T>> toldFailures(QCoro::Task<T> request)
{
    // Three outcomes: the request's value; an exception carrying the text, which step() reports as
    // failed; or an empty optional, which the caller must test before reading.
    std::optional<T> value;
    std::optional<QString> told;
    try {
        value.emplace(co_await std::move(request));
    } catch (const AuthError &e) {
        told = LoginOrSignUpViewModel::authErrorText(e.message());
    } catch (const std::exception &) {
    }
    if (told)
        throw std::runtime_error(told->toStdString());
    co_return value;
}

} // namespace

LoginOrSignUpViewModel::LoginOrSignUpViewModel(QObject *parent) : ScreenViewModel(parent) {}

LoginOrSignUpViewModel::~LoginOrSignUpViewModel() = default;

void LoginOrSignUpViewModel::setSettings(AppSettings *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void LoginOrSignUpViewModel::setTermsAccepted(bool accepted)
{
    if (m_termsAccepted == accepted)
        return;
    m_termsAccepted = accepted;
    Q_EMIT termsAcceptedChanged();
}

void LoginOrSignUpViewModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void LoginOrSignUpViewModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void LoginOrSignUpViewModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

QString LoginOrSignUpViewModel::emailMessage(const QString &email)
{
    // Trimmed only for this test: a leading space still fails the pattern below, while a trailing
    // one passes and submitTask() trims it.
    if (email.trimmed().isEmpty())
        return QStringLiteral("الرجاء إدخال البريد الإلكتروني");
    if (!emailPattern().match(email).hasMatch())
        return QStringLiteral("الرجاء إدخال بريد إلكتروني صالح");
    return {};
}

QString LoginOrSignUpViewModel::passwordMessage(const QString &password)
{
    if (password.size() < 6)
        return QStringLiteral("كلمة المرور يجب أن تكون 6 أحرف على الأقل");
    return {};
}

QString LoginOrSignUpViewModel::authErrorText(const QString &backendMessage)
{
    const QString lower = backendMessage.toLower();
    for (const ErrorText &e : kErrorTexts) {
        if (lower.contains(QLatin1String(e.fragment)))
            return QString::fromUtf8(e.text);
    }
    return backendMessage;
}

bool LoginOrSignUpViewModel::validate()
{
    // Both fields are checked before anything is reported, so one press can show both messages; a
    // field that now passes has its old message cleared by the same assignment.
    const QString emailError = emailMessage(m_email);
    const QString passwordError = passwordMessage(m_password);
    if (emailError != m_emailError || passwordError != m_passwordError) {
        m_emailError = emailError;
        m_passwordError = passwordError;
        Q_EMIT errorsChanged();
    }
    return emailError.isEmpty() && passwordError.isEmpty();
}

void LoginOrSignUpViewModel::switchMode()
{
    setMode(m_mode == SignIn ? SignUp : SignIn);
}

void LoginOrSignUpViewModel::submit()
{
    if (busy())
        return;
    // A QCoro task starts at the call and runs on after its handle is dropped, so nothing waits
    // here.
    submitTask();
}

void LoginOrSignUpViewModel::confirmationClosed()
{
    // Without this test a stray call during a request would clear the busy flag and let a second
    // request start.
    if (!m_confirmationPending)
        return;
    m_confirmationPending = false;
    setMode(SignIn);
    setBusy(false);
}

QCoro::Task<> LoginOrSignUpViewModel::submitTask()
{
    // Nothing is awaited between this test and setBusy(true), so two calls cannot both get
    // through.
    if (busy() || !validate())
        co_return;
    if (m_mode == SignUp && !m_termsAccepted) {
        messageBar()->warning(QStringLiteral("الرجاء الموافقة على شروط الخدمة وسياسة الخصوصية"));
        co_return;
    }

    setBusy(true);
    const QString email = m_email.trimmed();
    const QString password = m_password.trimmed();
    AuthService *auth = services()->auth();
    if (m_mode == SignIn) {
        // The session gate replaces this screen when the session arrives.
        const auto signedIn = co_await step(toldFailures(auth->signInWithEmailAndPassword(email, password)));
        if (signedIn.gone())
            co_return;
        if (signedIn.failed())
            messageBar()->failure(signedIn.error());
    } else {
        auto signedUp = co_await step(toldFailures(auth->signUpWithEmailAndPassword(email, password)));
        if (signedUp.gone())
            co_return;
        // An empty optional fails the first test of the second branch, so `->session` is read only
        // from a real answer, and the form just becomes usable again.
        if (signedUp.failed()) {
            messageBar()->failure(signedUp.error());
        } else if (*signedUp && !(*signedUp)->session) {
            // With a session the gate takes over; without one the account waits
            // for its confirmation link. Busy until the dialog is closed;
            // confirmationClosed() finishes.
            m_confirmationPending = true;
            // The flag above is set first, so a handler that calls confirmationClosed() straight
            // away is not ignored.
            Q_EMIT confirmationRequested();
            co_return;
        }
    }
    setBusy(false);
}

bool LoginOrSignUpViewModel::contactSupport()
{
    // Without settings this returns false and the bar stays silent.
    return m_settings && sbui::openSupportChat(*m_settings, *messageBar());
}
