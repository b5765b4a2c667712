#pragma once

// Small helpers shared by the interface tests: the application set-up of a real
// run, finding items by objectName and tapping them like a finger would.

#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"
#include "services/Services.h"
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

void setUpOnce();

// The run's objects of an interface test, over the services it drives: what
// main() makes, exposed to QML as its singletons from construction on. The
// test owns them; an engine that outlives them finds no singleton (stops).
//
//     uitest::RunObjects run(backend.services());
//     run.messageBar.text();  run.navigation.setIndex(...);
//
// A second set replaces what engines created afterwards are given.
// The settings a run reads: the default file and the environment.
AppSettings::Values runSettings();

struct RunObjects
{
    explicit RunObjects(Services *services, const AppSettings::Values &values = {});
    RunObjects(const RunObjects &) = delete;
    RunObjects &operator=(const RunObjects &) = delete;

    AppSettings settings;
    MessageBar messageBar;
    NavigationProvider navigation;
    DashboardProvider dashboard;
    Services *const services;
};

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

QString describe(const QList<QQmlError> &errors);

// The window's overlay, where dialogs and pop-ups are drawn; null without one.
QQuickItem *overlay(QQuickItem *from);
// A visible button found by its text under `from` (a dialog's, in the overlay).
QQuickItem *buttonWithText(QQuickItem *from, const QString &text);

// Waits for the window's next drawn frame: layouts place the items shown since
// just before it, so a tap after it lands where an item just made is drawn.
bool nextFrame(QQuickWindow *window);

bool tap(QQuickItem *item);

// The shown items under `root` that the software renderer pays dearly for
// while drawing nothing of them: layers (off-screen images of a subtree, such
// as the style's shadows, whose shaders that renderer cannot run) and the
// style's resting ripples wider than a small button (a circle as wide as the
// control's diagonal, painted into a new image whenever the control is made
// or resized). Each as "class in objectName-of-the-nearest-named-ancestor".
QStringList softwareCostlyItems(QQuickItem *root);

// Where screenshots go: SUNBULON_SCREENSHOT_DIR, empty when none are wanted.
QString screenshotDir();

// Saves the window as `file` in the screenshot folder when one is set; false
// only when a wanted picture could not be written.
bool shoot(QQuickWindow *window, const QString &file);
} // namespace uitest
