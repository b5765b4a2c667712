import QtQuick
import QtQuick.Controls
import Sunbulon

// A button that a progress indicator replaces while `busy`.
Item {
    id: root

    property alias text: button.text
    property alias highlighted: button.highlighted
    property alias flat: button.flat
    property alias icon: button.icon
    property bool busy: false
    signal clicked

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Button {
        id: button
        anchors.fill: parent
        visible: !root.busy
        enabled: root.enabled && !root.busy
        Accessible.name: text
        onClicked: root.clicked()
    }

    BusyIndicator {
        anchors.centerIn: parent
        height: parent.height
        width: height
        running: root.busy
        visible: root.busy
        Accessible.name: "جاري التحميل"
    }
}
