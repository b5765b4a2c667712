#include "services/AppSettings.h"

#include "BuildDefaults.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
        const QString allow = env.value(QStringLiteral("SUNBULON_ALLOW_INSECURE_HTTP")).trimmed().toLower();
        v.allowInsecureHttp = allow == QLatin1String("1") || allow == QLatin1String("true");
    }
    v.backendUrl = v.backendUrl.trimmed();
    return v;
}

QString AppSettings::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Sunbulon/sunbulon.conf");
}

AppSettings::AppSettings(Values values, QObject *parent) : QObject(parent), m_values(std::move(values)) {}

AppSettings::~AppSettings() = default;
