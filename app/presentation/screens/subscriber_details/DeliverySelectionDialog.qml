pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// Which materials of a ration were handed over. Those handed over earlier
// are ticked and locked; "تحديد الكل" shows whether none, some or all of the
// others are ticked, and sets them all to one value.
Dialog {
    id: dialog
    objectName: "deliveryDialog"

    required property SubscriberDetailsViewModel model
    // The family's collectors, offered as who collected.
    property FamilyCollectorsViewModel collectors: null

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 440)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
    modal: true
    title: "تسليم حصة رقم: " + model.dialogRationNumber
    // Drawn here: the software renderer draws no Material elevation.
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    contentItem: ColumnLayout {
        spacing: 0
        CheckBox {
            id: all
            objectName: "selectAllBox"
            text: "تحديد الكل"
            tristate: true
            enabled: dialog.model.allEnabled
            checkState: dialog.model.allState
            nextCheckState: function () {
                dialog.model.toggleAll()
                return dialog.model.allState
            }
            Accessible.name: text
            Layout.fillWidth: true
        }
        Rectangle {
            color: AppStyle.outline
            implicitHeight: 1
            Layout.fillWidth: true
        }
        ListView {
            objectName: "deliveryItems"
            clip: true
            implicitHeight: contentHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            model: dialog.model.dialogItems
            delegate: CheckBox {
                id: tick
                required property var modelData
                required property int index
                objectName: "tickBox" + index
                width: ListView.view.width
                text: modelData.name
                checked: modelData.ticked
                enabled: !modelData.locked
                Accessible.name: text
                onToggled: dialog.model.setTicked(index, checked)
            }
        }
        Rectangle {
            color: AppStyle.outline
            implicitHeight: 1
            Layout.fillWidth: true
        }
        CollectedByPicker {
            id: picker
            collectors: dialog.collectors
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "deliveryDialogCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "confirmDeliveryButton"
            text: "تأكيد التسليم"
            enabled: picker.valid
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }

    onAboutToShow: picker.reset()
    onAccepted: model.confirmDelivery(picker.collectedBy)
}
