import QtQuick
import QtQuick.Controls
import Sunbulon

// A screen's keyboard shortcuts, live only while the screen shows (a screen
// pushed above it, or another tab, switches them off): Ctrl+F to the list's
// search field, Ctrl+P prints the shown list, F5 refreshes. Place one inside
// the screen and give it what the screen has:
//
//     ScreenKeys {
//         searchField: search
//         onPrintRequested: vm.handlePrint()
//         onRefreshRequested: vm.refresh()
//     }
//
// A shortcut whose handler is not connected does nothing.
Item {
    id: keys

    property Item searchField: null
    property bool canPrint: true
    property bool canRefresh: true
    signal printRequested()
    signal refreshRequested()

    // Shown on screen, and no dialog open above it.
    readonly property bool live: visible && (!Overlay.overlay || !_dialogOpen())

    function _dialogOpen(): bool {
        const popups = Overlay.overlay.children
        for (let i = 0; i < popups.length; ++i) {
            if (popups[i].visible)
                return true
        }
        return false
    }

    Shortcut {
        // Qt 6.4's linter does not know the StandardKey enumeration that QtQuick registers.
        sequences: [StandardKey.Find] // qmllint disable unqualified
        enabled: keys.live && keys.searchField !== null && keys.searchField.visible
        onActivated: {
            keys.searchField.forceActiveFocus(Qt.ShortcutFocusReason)
            keys.searchField.selectAll()
        }
    }
    Shortcut {
        sequences: [StandardKey.Print] // qmllint disable unqualified
        enabled: keys.live && keys.canPrint
        onActivated: keys.printRequested()
    }
    Shortcut {
        sequences: ["F5"]
        enabled: keys.live && keys.canRefresh
        onActivated: keys.refreshRequested()
    }
}
