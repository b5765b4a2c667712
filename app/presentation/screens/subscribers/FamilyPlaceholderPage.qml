pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// A plain page with the family's name, opened by a tap in view mode until the
// family details screen takes its place.
Page {
    id: root
    objectName: "FamilyPlaceholderPage"

    property var subscriber
    title: subscriber ? subscriber.headOfHouseholdName : ""

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                text: "بيانات العائلة"
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
    }

    Label {
        objectName: "familyName"
        anchors.centerIn: parent
        width: parent.width - 2 * AppStyle.padding
        text: root.title
        font.pixelSize: 22
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.name: text
    }
}
