import QtQuick
import QtQuick.Controls
import Sunbulon

// Draws MessageBar; placed once, at the foot of the window.
Rectangle {
    id: root

    visible: MessageBar.shown
    implicitHeight: label.implicitHeight + 2 * AppStyle.padding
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
        text: MessageBar.text
        color: AppStyle.barText
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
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
