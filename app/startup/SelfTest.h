#pragma once

#include <QStringList>

class QQmlEngine;

namespace sbui {

// Compiles every QML file of the interface and creates every screen (each
// *Screen.qml and the gate) in `engine`; returns what failed.
// A screen that only misses its required properties still counts as loaded:
// it compiled and its types resolved.
QStringList selfTestScreens(QQmlEngine &engine);

} // namespace sbui
