import QtQuick
import QtQuick.Controls
import Sunbulon

// A screen body that a centred progress indicator replaces while `busy`.
Item {
    id: root

    property bool busy: false
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
        visible: !root.busy
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: root.busy
        visible: root.busy
        Accessible.name: "جاري التحميل"
    }
}
