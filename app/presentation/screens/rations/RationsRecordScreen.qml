import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The record of received rations. Until the list is built, the page says so.
Page {
    id: root
    objectName: "RationsRecordScreen"
    title: "سجل الحصص"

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
                text: root.title
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
    }

    Label {
        anchors.centerIn: parent
        width: parent.width - 2 * AppStyle.padding
        text: "سجل الحصص غير متاح بعد."
        font.pixelSize: 18
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.name: text
    }
}
