#include "startup/SelfTest.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <memory>

namespace sbui {

namespace {

bool onlyMissingRequiredProperties(const QList<QQmlError> &errors)
{
    for (const QQmlError &e : errors) {
        if (!e.description().contains(QLatin1String("Required property")))
            return false;
    }
    return !errors.isEmpty();
}

QString describe(const QString &what, const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &e : errors)
        lines << e.toString();
    return what + QStringLiteral(": ") + lines.join(QStringLiteral("; "));
}

} // namespace

QStringList selfTestScreens(QQmlEngine &engine)
{
    QStringList failures;
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/Sunbulon/presentation"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files << path;
    }
    files.sort();
    if (files.isEmpty())
        failures << QStringLiteral("no QML file found in the module");

    for (const QString &path : std::as_const(files)) {
        const QUrl url(QStringLiteral("qrc") + path);
        QFile source(path);
        if (source.open(QIODevice::ReadOnly) && source.readAll().contains("pragma Singleton"))
            continue; // made by the engine on first use; the files that use it show its errors
        QQmlComponent component(&engine, url);
        if (component.isError()) {
            failures << describe(path, component.errors());
            continue;
        }
        // Shared pieces and the root only need to compile; screens are created too.
        if (!path.endsWith(QLatin1String("Screen.qml")) && !path.endsWith(QLatin1String("AuthGate.qml")))
            continue;
        std::unique_ptr<QObject> object(component.createWithInitialProperties({}));
        if (!object) {
            if (!onlyMissingRequiredProperties(component.errors()))
                failures << describe(path, component.errors());
            continue;
        }
        // Let the screen start what it starts on creation, then close it.
        QCoreApplication::processEvents();
    }
    return failures;
}

} // namespace sbui
