#include "services/SupportLink.h"

#include "services/AppSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace SupportLink {

QString message()
{
    return QStringLiteral("السلام عليكم، لدي استفسار بخصوص تطبيق سنبلون.");
}

QUrl chatUrl(const QString &chatAddress, const QString &number)
{
    // Every byte of the greeting outside the unreserved set is percent-encoded,
    // so the query reaches the chat exactly as written. StrictMode keeps QUrl
    // from re-encoding or decoding any of it.
    const QByteArray encoded =
        (chatAddress + number).toUtf8() + QByteArrayLiteral("?text=") + QUrl::toPercentEncoding(message());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl url(const AppSettings &settings)
{
    return chatUrl(settings.whatsappUrl(), settings.supportNumber());
}

bool open(const AppSettings &settings)
{
    // Without a number there is nobody to open a chat with: the caller says
    // the chat cannot be opened, as for a platform without a handler.
    if (settings.supportNumber().trimmed().isEmpty())
        return false;
    const QUrl address = url(settings);
    // An address the platform cannot even parse has no handler to open it.
    return address.isValid() && !address.scheme().isEmpty() && openExternally(address);
}

namespace {

// The folders the freedesktop.org association lists are read from, the
// user's first.
QStringList environmentList(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QString environmentDir(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The applications listed for `mimeType` in the groups of one list file.
QStringList listed(const QString &file, const QString &mimeType)
{
    QStringList out;
    if (!QFile::exists(file))
        return out;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    // Read by hand: QSettings would take the '/' of the keys for groups.
    bool relevant = false;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            relevant = line == QLatin1String("[Default Applications]") ||
                       line == QLatin1String("[Added Associations]") || line == QLatin1String("[MIME Cache]");
            continue;
        }
        if (!relevant)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != mimeType)
            continue;
        const QStringList ids = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &id : ids)
            out.append(id.trimmed());
    }
    return out;
}

} // namespace

bool handlerRegistered(const QString &scheme)
{
    if (scheme.isEmpty())
        return false;
    const QString home = QDir::homePath();
    const QString configHome = environmentDir("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QString dataHome = environmentDir("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QStringList configDirs = environmentList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    const QStringList dataDirs =
        environmentList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    QStringList applicationDirs{dataHome + QStringLiteral("/applications")};
    for (const QString &d : dataDirs)
        applicationDirs.append(d + QStringLiteral("/applications"));

    QStringList lists{configHome + QStringLiteral("/mimeapps.list")};
    for (const QString &d : configDirs)
        lists.append(d + QStringLiteral("/mimeapps.list"));
    for (const QString &d : std::as_const(applicationDirs)) {
        lists.append(d + QStringLiteral("/mimeapps.list"));
        lists.append(d + QStringLiteral("/mimeinfo.cache"));
    }

    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme.toLower();
    for (const QString &list : std::as_const(lists)) {
        const QStringList ids = listed(list, mimeType);
        for (const QString &id : ids) {
            // A desktop id "a-b.desktop" may also live as a/b.desktop.
            QString nested = id;
            nested.replace(QLatin1Char('-'), QLatin1Char('/'));
            for (const QString &dir : std::as_const(applicationDirs))
                if (QFile::exists(dir + QLatin1Char('/') + id) ||
                    QFile::exists(dir + QLatin1Char('/') + nested))
                    return true;
        }
    }
    return false;
}

bool openExternally(const QUrl &address)
{
    if (!address.isValid() || !handlerRegistered(address.scheme()))
        return false;
    return QDesktopServices::openUrl(address);
}

} // namespace SupportLink
