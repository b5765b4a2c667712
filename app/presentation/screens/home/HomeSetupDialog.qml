import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The first visit of an agent who has not set up his account yet. Only
// its button closes it.
Dialog {
    id: setupDialog

    required property HomeViewModel model

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 420)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: AppStyle.padding * 1.5

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    contentItem: ColumnLayout {
        objectName: "setupDialog"
        spacing: AppStyle.padding

        Label {
            text: "أهلاً بك في تطبيق سنبلون!"
            font.pixelSize: 22
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: "لإعداد حسابك بشكل صحيح، الخطوة الأولى هي إضافة المواد التي تقوم بتوزيعها."
            color: AppStyle.muted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: text
        }
        Rectangle {
            implicitWidth: 88
            implicitHeight: 88
            radius: 44
            color: "transparent"
            border.color: AppStyle.seed
            border.width: 4
            Layout.alignment: Qt.AlignHCenter
            IconImage {
                anchors.centerIn: parent
                // The triangle's weight sits left of its box: nudge it to the centre.
                anchors.horizontalCenterOffset: 3
                source: AppStyle.icon("play")
                sourceSize: Qt.size(52, 52)
                color: AppStyle.seed
            }
        }
        FilledButton {
            objectName: "startSetupButton"
            text: "البدء بالإعداد"
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            onClicked: setupDialog.model.startSetup()
        }
    }
}
