import QtQuick
import QtQuick.Controls
import Sunbulon

// One ring for the whole window, drawn around the control the keyboard has
// reached (Tab, Shift+Tab, a shortcut), above the control's own look: the dark
// theme's own focus tint is too faint to find at a glance. A click gives no
// ring. The ring sits inside its control, so it moves and scrolls with it.
Rectangle {
    id: ring
    objectName: "focusRing"

    // The window's active focus item.
    property Item target: null

    readonly property bool _byKeyboard: target !== null
        && (target.visualFocus === true
            || target.focusReason === Qt.TabFocusReason
            || target.focusReason === Qt.BacktabFocusReason
            || target.focusReason === Qt.ShortcutFocusReason)
    // Only controls: a plain item or a whole page with the focus gets no ring.
    readonly property bool _isControl: target !== null && target.focusReason !== undefined
                                       && target.width > 0 && target.height > 0

    // A field's ring goes around it, outside: inside, it would cross the first
    // and last letters typed.
    readonly property bool _isText: target instanceof TextInput || target instanceof TextEdit

    parent: _byKeyboard && _isControl ? target : null
    visible: parent !== null
    anchors.fill: parent
    anchors.margins: _isText ? -4 : 1
    z: 1000
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: "#80CBC4"
    enabled: false
}
