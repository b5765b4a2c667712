#include "services/AppSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

AppSettings::Values AppSettings::read(const QString &iniFile, const QProcessEnvironment &env)
{
    Values v;
    if (QFileInfo::exists(iniFile)) {
        QSettings file(iniFile, QSettings::IniFormat);
        v.backendUrl = file.value(QStringLiteral("backend/url")).toString();
        v.anonKey = file.value(QStringLiteral("backend/anonKey")).toString();
        v.supportNumber = file.value(QStringLiteral("support/number")).toString();
        v.whatsappUrl = file.value(QStringLiteral("support/whatsappUrl"), v.whatsappUrl).toString();
        v.signinNotice = file.value(QStringLiteral("signin/notice")).toString();
        v.contactEmail = file.value(QStringLiteral("legal/contactEmail")).toString();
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
