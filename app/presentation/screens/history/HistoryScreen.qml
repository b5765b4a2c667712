import QtQuick
import QtQuick.Controls

// The archive tab. It shows its title until its screen is built.
Page {
    id: root
    objectName: "HistoryScreen"
    title: "الأرشيف"

    Label {
        anchors.centerIn: parent
        text: root.title
        font.pixelSize: 22
        Accessible.name: text
    }
}
