/*
 * Prepares the process as the application does, exposes the run's objects to QML, and searches and
 * drives the windows shown. overlay, buttonWithText and softwareCostlyItems walk the visual tree
 * depth first through childItems; the first two stop at the first match, the last gathers every
 * one. setUpOnce needs an existing QGuiApplication.
 */
#include "UiWindow.h"

#include "qmlsingletons.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace uitest {

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Test mode and time zone come before the application set-up, so whatever it reads already
    // sees the test's folders and a fixed local time.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TZ", "Asia/Baghdad");
    sbui::setUpApplication(*qGuiApp);
}

AppSettings::Values runSettings()
{
    return AppSettings::read(AppSettings::defaultFile(), QProcessEnvironment::systemEnvironment());
}

RunObjects::RunObjects(Services *services, const AppSettings::Values &values)
    : settings(values), dashboard(services), services(services)
{
    // The pointers lead to this object's own members, so they are valid only while it lives.
    qmlsingletons::expose({&settings, &messageBar, &navigation, &dashboard, services});
}

QQuickItem *overlay(QQuickItem *from)
{
    if (!from)
        return nullptr;
    if (from->inherits("QQuickOverlay"))
        return from;
    const auto children = from->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = overlay(child))
            return found;
    return nullptr;
}

QQuickItem *buttonWithText(QQuickItem *from, const QString &text)
{
    // A hidden item ends the search of its whole subtree, so a closed dialog's button is not
    // found.
    if (!from || !from->isVisible())
        return nullptr;
    if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text)
        return from;
    const auto children = from->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = buttonWithText(child, text))
            return found;
    return nullptr;
}

QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &e : errors)
        lines << e.toString();
    return lines.join(QLatin1Char('\n'));
}

bool nextFrame(QQuickWindow *window)
{
    // The spy is connected before the update is requested, so the frame cannot slip by; false
    // after five seconds without one.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(5000);
}

bool tap(QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    return true;
}

QStringList softwareCostlyItems(QQuickItem *root)
{
    QStringList found;
    if (!root || !root->isVisible())
        return found;
    const auto where = [root] {
        // Climbs from the item itself to the nearest one with an objectName.
        for (QQuickItem *i = root; i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return QString();
    };
    const QObject *layer = root->property("layer").value<QObject *>();
    if (layer && layer->property("enabled").toBool())
        found << QStringLiteral("layer in ") + where();
    // Measures the diagonal: 90 by 60 gives about 108 and is reported, 80 by 60 gives exactly 100
    // and is not.
    if (root->inherits("QQuickMaterialRipple") && qFuzzyIsNull(root->property("clipRadius").toReal()) &&
        std::hypot(root->width(), root->height()) > 100)
        found << QStringLiteral("ripple in ") + where();
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << softwareCostlyItems(child);
    return found;
}

QString screenshotDir()
{
    return qEnvironmentVariable("SUNBULON_SCREENSHOT_DIR");
}

bool shoot(QQuickWindow *window, const QString &file)
{
    const QString dir = screenshotDir();
    // Having no folder set counts as success, so tests can assert the result either way.
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return window->grabWindow().save(dir + QLatin1Char('/') + file);
}
} // namespace uitest
