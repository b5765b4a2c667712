import QtQuick
import QtQuick.Controls

// The home tab. It shows its title until its screen is built.
Page {
    id: root
    objectName: "HomeScreen"
    title: "الرئيسية"

    Label {
        anchors.centerIn: parent
        text: root.title
        font.pixelSize: 22
        Accessible.name: text
    }
}
