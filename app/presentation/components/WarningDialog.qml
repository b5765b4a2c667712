pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// What a check found before a save, and the agent's way on: go on all the
// same, go back, or (when `otherText` is set) a third way such as opening
// what was found. Closing it otherwise (Escape) is going back. Exactly one of
// the signals comes per opening.
Dialog {
    id: root

    property string message
    property string goOnText
    property string backText: "رجوع"
    property string otherText
    signal goOn()
    signal back()
    signal other()

    property bool _answered: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 460)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.warning
    }

    contentItem: Label {
        text: root.message
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.name: text
    }

    footer: DialogButtonBox {
        Button {
            text: root.backText
            flat: true
            Accessible.name: text
            onClicked: root._answer("back")
        }
        Button {
            visible: root.otherText !== ""
            text: root.otherText
            flat: true
            Accessible.name: text
            onClicked: root._answer("other")
        }
        Button {
            text: root.goOnText
            flat: true
            Material.foreground: AppStyle.warning
            Accessible.name: text
            onClicked: root._answer("goOn")
        }
    }

    onAboutToShow: _answered = false
    onClosed: _answer("back")

    function _answer(answer: string) {
        if (_answered)
            return
        _answered = true
        close()
        if (answer === "goOn")
            goOn()
        else if (answer === "other")
            other()
        else
            back()
    }
}
