#pragma once

// A desktop of the test's own making: the freedesktop.org folders point at a
// temporary folder, where a test registers the applications that handle an
// address scheme. Nothing is ever launched: a test that opens an address
// also catches it in-process (QDesktopServices::setUrlHandler).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace support {

class DesktopHandlers
{
public:
    DesktopHandlers()
    {
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (m_dir.path() + QStringLiteral("/etc")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (m_dir.path() + QStringLiteral("/share")).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
    }
    ~DesktopHandlers()
    {
        for (const Saved &s : std::as_const(m_saved)) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    DesktopHandlers(const DesktopHandlers &) = delete;
    DesktopHandlers &operator=(const DesktopHandlers &) = delete;

    // Lists `desktopId` as the default handler of `scheme` in the user's
    // mimeapps.list, and writes its .desktop file unless `installed` is false.
    void registerHandler(const QString &scheme, const QString &desktopId, bool installed = true)
    {
        QFile list(m_dir.path() + QStringLiteral("/config/mimeapps.list"));
        if (list.open(QIODevice::Append | QIODevice::Text)) {
            list.write("[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + '=' +
                       desktopId.toUtf8() + ";\n");
        }
        if (!installed)
            return;
        QFile app(m_dir.path() + QStringLiteral("/data/applications/") + desktopId);
        if (app.open(QIODevice::WriteOnly | QIODevice::Text))
            app.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\n");
    }

    QString path() const { return m_dir.path(); }

private:
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

} // namespace support
