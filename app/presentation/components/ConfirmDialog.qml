pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// A yes/no question. `answered(yes)` comes exactly once per opening; closing
// the dialog without answering (Escape, a click outside) is no.
Dialog {
    id: root

    property string message
    property string yesText: "نعم"
    property string noText: "لا"
    // The yes button's text colour (a red "حذف", for one); transparent: the theme's.
    property color yesColor: "transparent"
    signal answered(bool yes)

    property bool _answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Drawn here: Material's elevated dialog background is missing under the
    // software renderer, which leaves the text over the dimmed screen.
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    contentItem: Label {
        text: root.message
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.name: text
    }

    footer: DialogButtonBox {
        Button {
            text: root.noText
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            text: root.yesText
            flat: true
            Material.foreground: root.yesColor.a > 0 ? root.yesColor : undefined
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAboutToShow: _answered = false
    onAccepted: _answer(true)
    onRejected: _answer(false)
    onClosed: _answer(false)

    function _answer(yes: bool) {
        if (_answered)
            return
        _answered = true
        answered(yes)
    }
}
