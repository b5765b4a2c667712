import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The bar at the head of a screen: back (on a pushed screen), the title, and
// the screen's own actions after it, in reading order.
//
//     header: ScreenHeader {
//         screen: root                       // back closes it; leave null on a tab
//         title: root.title
//         ToolButton { objectName: "saveButton"; ... }
//     }
AppToolBar {
    id: bar

    // The pushed screen that back closes; null: no back button (a tab).
    property Item screen: null
    property string title
    // For tests that find the title by name.
    property string titleObjectName
    default property alias actions: row.data

    RowLayout {
        id: row
        anchors.fill: parent

        ToolButton {
            objectName: "backButton"
            visible: bar.screen !== null
            icon.source: AppStyle.icon("back")
            Accessible.name: "رجوع"
            onClicked: AppNavigator.close(bar.screen, undefined)
        }
        Label {
            objectName: bar.titleObjectName
            text: bar.title
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }
}
