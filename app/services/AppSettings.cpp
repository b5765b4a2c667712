/*
 * Builds the start-up values in layers, the built-in ones, the settings file and the environment,
 * where each layer replaces only what it names. The printer choices and the window state are not
 * cached: each call opens its own short-lived QSettings on their files, which are separate from
 * the settings file. windowStart() gathers the screens and the saved rectangle, and placeWindow()
 * works out the position from those rectangles alone.
 */
#include "services/AppSettings.h"

#include "BuildDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

AppSettings::Values AppSettings::buildDefaults()
{
    Values v;
    v.supportNumber = QString::fromUtf8(SUNBULON_DEFAULT_SUPPORT_NUMBER);
    v.signinNotice = QString::fromUtf8(SUNBULON_DEFAULT_SIGNIN_NOTICE);
    v.contactEmail = QString::fromUtf8(SUNBULON_DEFAULT_CONTACT_EMAIL);
    return v;
}

AppSettings::Values AppSettings::read(const QString &iniFile, const QProcessEnvironment &env)
{
    Values v = buildDefaults();
    if (QFileInfo::exists(iniFile)) {
        QSettings file(iniFile, QSettings::IniFormat);
        // The value so far is the fallback, so a key missing from the file keeps the built-in
        // default.
        const auto setting = [&file](const char *key, QString &target) {
            target = file.value(QString::fromLatin1(key), target).toString();
        };
        setting("backend/url", v.backendUrl);
        setting("backend/anonKey", v.anonKey);
        setting("support/number", v.supportNumber);
        setting("support/whatsappUrl", v.whatsappUrl);
        setting("signin/notice", v.signinNotice);
        setting("legal/contactEmail", v.contactEmail);
        v.allowInsecureHttp = file.value(QStringLiteral("backend/allowInsecureHttp"), false).toBool();
    }
    // Tests for presence, not for text: a variable set to nothing clears the value the file gave.
    const auto override = [&env](const char *name, QString &target) {
        const QString key = QString::fromLatin1(name);
        if (env.contains(key))
            target = env.value(key);
    };
    override("SUNBULON_BACKEND_URL", v.backendUrl);
    override("SUNBULON_ANON_KEY", v.anonKey);
    override("SUNBULON_SUPPORT_NUMBER", v.supportNumber);
    override("SUNBULON_WHATSAPP_URL", v.whatsappUrl);
    override("SUNBULON_SIGNIN_NOTICE", v.signinNotice);
    override("SUNBULON_CONTACT_EMAIL", v.contactEmail);
    override("SUNBULON_DATA_DIR", v.dataDir);
    if (env.contains(QStringLiteral("SUNBULON_ALLOW_INSECURE_HTTP"))) {
        // Once set, the variable decides alone: " TRUE " allows it, while "yes" or an empty text
        // refuses it even if the file says true.
        const QString allow = env.value(QStringLiteral("SUNBULON_ALLOW_INSECURE_HTTP")).trimmed().toLower();
        v.allowInsecureHttp = allow == QLatin1String("1") || allow == QLatin1String("true");
    }
    // Done last, to cover whichever layer supplied the address; one made only of spaces ends up
    // empty and so means the built-in backend.
    v.backendUrl = v.backendUrl.trimmed();
    return v;
}

QString AppSettings::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Sunbulon/sunbulon.conf");
}

AppSettings::AppSettings(Values values, QObject *parent) : QObject(parent), m_values(std::move(values)) {}

AppSettings::~AppSettings() = default;

QString AppSettings::windowStateFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Sunbulon/window.ini");
}

QString AppSettings::installationId(const QString &stateFile)
{
    QSettings state(stateFile.isEmpty() ? windowStateFile() : stateFile, QSettings::IniFormat);
    const QString key = QStringLiteral("installation/id");
    // Missing or malformed text gives a null QUuid, so a damaged id is replaced by a new one just
    // as an absent one is.
    const QUuid kept(state.value(key).toString());
    if (!kept.isNull())
        return kept.toString(QUuid::WithoutBraces);
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    state.setValue(key, made);
    state.sync();
    return made;
}

QString AppSettings::choicesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Sunbulon/choices.ini");
}

QString AppSettings::choicesPath() const
{
    return m_values.choicesFile.isEmpty() ? choicesFile() : m_values.choicesFile;
}

QString AppSettings::receiptPrinter() const
{
    const QSettings choices(choicesPath(), QSettings::IniFormat);
    return choices.value(QStringLiteral("receipt/printer")).toString();
}

void AppSettings::setReceiptPrinter(const QString &name)
{
    // Compares with what is stored, so setting the same name again neither writes nor signals.
    if (name == receiptPrinter())
        return;
    QSettings choices(choicesPath(), QSettings::IniFormat);
    choices.setValue(QStringLiteral("receipt/printer"), name);
    // The change may not be on disk yet, but QSettings objects on the same file in one process see
    // each other's values at once, so listeners already read the new name.
    Q_EMIT receiptChanged();
}

bool AppSettings::printAfterDelivery() const
{
    const QSettings choices(choicesPath(), QSettings::IniFormat);
    return choices.value(QStringLiteral("receipt/printAfterDelivery"), true).toBool();
}

void AppSettings::setPrintAfterDelivery(bool on)
{
    // With nothing stored the getter gives true, so switching it on then writes nothing.
    if (on == printAfterDelivery())
        return;
    QSettings choices(choicesPath(), QSettings::IniFormat);
    choices.setValue(QStringLiteral("receipt/printAfterDelivery"), on);
    Q_EMIT receiptChanged();
}

QRect AppSettings::placeWindow(const QRect &saved, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return saved.isValid() ? saved : QRect(QPoint(0, 0), defaultWindowSize);
    if (saved.isValid()) {
        // The screen that holds the window's centre (a screen unplugged since: none).
        for (const QRect &screen : screens) {
            if (!screen.contains(saved.center()))
                continue;
            // Shrunk before it is moved, so that the lower limit given to qBound never exceeds the
            // upper one. QRect::right() is left + width - 1, hence the + 1: on a screen 1920 wide
            // from 0, a window 800 wide at 1500 gets the limit 1919 - 800 + 1 = 1120 and moves
            // there.
            QRect r(saved.topLeft(), saved.size().boundedTo(screen.size()));
            // Its title bar back on the screen if it hung over an edge.
            r.moveLeft(qBound(screen.left(), r.left(), screen.right() - r.width() + 1));
            r.moveTop(qBound(screen.top(), r.top(), screen.bottom() - r.height() + 1));
            return r;
        }
    }
    // Reached without a valid saved rectangle, or when its centre lies on none of the screens.
    const QRect &primary = screens.constFirst();
    QRect r(QPoint(0, 0), defaultWindowSize.boundedTo(primary.size()));
    r.moveCenter(primary.center());
    return r;
}

QRect AppSettings::windowStart() const
{
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    const auto all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        // The primary is already first in the list, where placeWindow() looks for its fallback;
        // this keeps it from being listed twice.
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    }
    const QSettings state(windowStateFile(), QSettings::IniFormat);
    // Before anything is saved the missing value converts to an invalid rectangle, which
    // placeWindow() answers with the default size, centred.
    return placeWindow(state.value(QStringLiteral("window/geometry")).toRect(), screens);
}

bool AppSettings::windowWasMaximized() const
{
    const QSettings state(windowStateFile(), QSettings::IniFormat);
    return state.value(QStringLiteral("window/maximized"), false).toBool();
}

void AppSettings::saveWindowGeometry(const QRect &geometry, bool maximized) const
{
    QSettings state(windowStateFile(), QSettings::IniFormat);
    // An invalid rectangle is not stored either, so the last usable one stays for the next start.
    if (!maximized && geometry.isValid())
        state.setValue(QStringLiteral("window/geometry"), geometry);
    state.setValue(QStringLiteral("window/maximized"), maximized);
}
