import QtQuick
import QtQuick.Controls

// The contractors tab. It shows its title until its screen is built.
Page {
    id: root
    objectName: "ContractorsListScreen"
    title: "المتعهدين"

    Label {
        anchors.centerIn: parent
        text: root.title
        font.pixelSize: 22
        Accessible.name: text
    }
}
