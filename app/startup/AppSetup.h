#pragma once

class QGuiApplication;
class QQmlEngine;

namespace sbui {

// What every run of the interface needs before the first screen, shared by
// main() and the interface tests: Arabic as the only locale, right to left,
// the Material style, and the fonts ("Exo2", Arabic falling back to Cairo).
void setUpApplication(QGuiApplication &app);

// Every QML engine needs this: it finds the Sunbulon module (in the
// resources), and makes asynchronously loaded objects a few milliseconds at
// a time (PacedIncubation).
void setUpEngine(QQmlEngine &engine);

// Loads the four bundled fonts once and maps the family "Exo2" to Exo 2 with
// Cairo behind it for the Arabic letters Exo 2 lacks. Returns false when a
// font could not be loaded.
bool loadFonts();

} // namespace sbui
