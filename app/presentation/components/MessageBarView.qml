import QtQuick
import QtQuick.Controls
import Sunbulon

// Draws MessageBar; placed once, at the foot of the window.
Rectangle {
    id: root

    visible: MessageBar.shown
    implicitHeight: Math.max(label.implicitHeight, action.visible ? action.implicitHeight : 0) + 2 * AppStyle.padding
    radius: 6
    color: {
        switch (MessageBar.kind) {
        case MessageBar.Failure: return AppStyle.failure
        case MessageBar.Success: return AppStyle.success
        case MessageBar.Warning: return AppStyle.warning
        default: return AppStyle.notice
        }
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Label {
        id: label
        anchors.fill: parent
        anchors.margins: AppStyle.padding
        // Anchors mirror right to left: "right" is the bar's end, on the left.
        anchors.rightMargin: action.visible ? action.width + 2 * AppStyle.padding : AppStyle.padding
        text: MessageBar.text
        color: AppStyle.barText
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }

    // The bar's one button, at its end.
    Button {
        id: action
        objectName: "messageBarAction"
        visible: MessageBar.actionText !== ""
        anchors.right: parent.right
        anchors.rightMargin: AppStyle.padding
        topInset: 0
        bottomInset: 0
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: MessageBar.actionText
        Accessible.name: text
        onClicked: MessageBar.triggerAction()
    }

    // A new bar (new serial) starts its own time; an expired older one is ignored.
    Timer {
        id: timer
        property int serial: 0
        onTriggered: MessageBar.expire(serial)
    }

    Connections {
        target: MessageBar
        function onChanged() {
            if (MessageBar.shown && timer.serial !== MessageBar.serial) {
                timer.serial = MessageBar.serial
                timer.interval = MessageBar.duration
                timer.restart()
            } else if (!MessageBar.shown) {
                timer.stop()
            }
        }
    }
}
