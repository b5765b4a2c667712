#pragma once

// Small helpers shared by the interface tests: the application set-up of a real
// run, finding items by objectName and tapping them like a finger would.

#include "startup/AppSetup.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace uitest {

inline void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TZ", "Asia/Baghdad");
    sbui::setUpApplication(*qGuiApp);
}

template <typename T = QQuickItem> T *find(QObject *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        if (auto *t = qobject_cast<T *>(root))
            return t;
    // Items created by Loaders and Repeaters are visual children, not always QObject children.
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        const auto childItems = item->childItems();
        for (QQuickItem *child : childItems)
            if (T *t = find<T>(child, objectName))
                return t;
    }
    const auto children = root->children();
    for (QObject *child : children) {
        auto *childItem = qobject_cast<QQuickItem *>(child);
        if (childItem && childItem->parentItem())
            continue; // reached through childItems
        if (T *t = find<T>(child, objectName))
            return t;
    }
    return nullptr;
}

inline QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &e : errors)
        lines << e.toString();
    return lines.join(QLatin1Char('\n'));
}

// Waits for the window's next drawn frame: layouts place the items shown since
// just before it, so a tap after it lands where an item just made is drawn.
inline bool nextFrame(QQuickWindow *window)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.wait(5000);
}

inline bool tap(QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible())
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    return true;
}

// The shown items under `root` that the software renderer pays dearly for
// while drawing nothing of them: layers (off-screen images of a subtree, such
// as the style's shadows, whose shaders that renderer cannot run) and the
// style's resting ripples wider than a small button (a circle as wide as the
// control's diagonal, painted into a new image whenever the control is made
// or resized). Each as "class in objectName-of-the-nearest-named-ancestor".
inline QStringList softwareCostlyItems(QQuickItem *root)
{
    QStringList found;
    if (!root || !root->isVisible())
        return found;
    const auto where = [root] {
        for (QQuickItem *i = root; i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return QString();
    };
    const QObject *layer = root->property("layer").value<QObject *>();
    if (layer && layer->property("enabled").toBool())
        found << QStringLiteral("layer in ") + where();
    if (root->inherits("QQuickMaterialRipple") && qFuzzyIsNull(root->property("clipRadius").toReal()) &&
        std::hypot(root->width(), root->height()) > 100)
        found << QStringLiteral("ripple in ") + where();
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found << softwareCostlyItems(child);
    return found;
}

// Where screenshots go: SUNBULON_SCREENSHOT_DIR, empty when none are wanted.
inline QString screenshotDir()
{
    return qEnvironmentVariable("SUNBULON_SCREENSHOT_DIR");
}

// Saves the window as `file` in the screenshot folder when one is set; false
// only when a wanted picture could not be written.
inline bool shoot(QQuickWindow *window, const QString &file)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return window->grabWindow().save(dir + QLatin1Char('/') + file);
}

} // namespace uitest
