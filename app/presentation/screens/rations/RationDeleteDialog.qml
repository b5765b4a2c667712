pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// Deleting the ration with all its delivery records.
Dialog {
    id: deleteDialog

    required property RationDetailsViewModel details
    // The red of the screen's delete action.
    required property color red

    objectName: "deleteRationDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 440)
    modal: true
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    header: RowLayout {
        spacing: AppStyle.spacing
        IconImage {
            source: AppStyle.icon("warning")
            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
            color: deleteDialog.red
            Layout.leftMargin: 24
            Layout.topMargin: 20
        }
        Label {
            text: "تأكيد الحذف النهائي"
            font.pixelSize: 19
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Accessible.name: text
        }
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing * 1.5
        Label {
            objectName: "deleteWhat"
            text: "أنت على وشك حذف الحصة رقم \"" + deleteDialog.details.rationNumber + "\" نهائياً."
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: "سيتم حذف هذه الحصة وجميع سجلات التسليم المرتبطة بها بشكل دائم."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: "لا يمكن التراجع عن هذا الإجراء!"
            // Dark red, lightened enough to read on the dark surface.
            color: Material.color(Material.Red, Material.Shade300)
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelDeleteButton"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: deleteDialog.close()
        }
        Button {
            objectName: "confirmDeleteButton"
            text: "نعم، قم بالحذف"
            icon.source: AppStyle.icon("delete")
            icon.color: "#FFFFFF"
            Material.foreground: "#FFFFFF"
            Accessible.name: text
            background: Rectangle {
                implicitHeight: 40
                radius: 20
                color: Material.color(Material.Red, Material.Shade700)
            }
            onClicked: {
                deleteDialog.close()
                deleteDialog.details.deleteRation()
            }
        }
    }
}
