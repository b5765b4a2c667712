import QtQuick
import QtQuick.Controls
import Sunbulon

// The home tab. It shows its title until its screen is built.
Page {
    id: root
    objectName: "HomeScreen"
    title: "الرئيسية"

    Column {
        anchors.centerIn: parent
        spacing: AppStyle.padding

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            font.pixelSize: 22
            Accessible.name: text
        }

        Button {
            objectName: "openItemsButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "سجل المواد"
            Accessible.name: text
            onClicked: AppNavigator.push(Qt.resolvedUrl("../items/ItemsScreen.qml"), {}, null)
        }
    }
}
