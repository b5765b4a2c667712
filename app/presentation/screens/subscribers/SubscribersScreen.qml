import QtQuick
import QtQuick.Controls

// The families tab. It shows its title until its screen is built.
Page {
    id: root
    objectName: "SubscribersScreen"
    title: "تسليم العوائل"

    Label {
        anchors.centerIn: parent
        text: root.title
        font.pixelSize: 22
        Accessible.name: text
    }
}
