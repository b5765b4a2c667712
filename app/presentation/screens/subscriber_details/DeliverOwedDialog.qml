import QtQuick
import QtQuick.Controls
import Sunbulon

// The confirmation of "تسليم كل المستحق": every ration still owed with its
// materials and quantities. Enter confirms, Escape closes.
Dialog {
    id: dialog
    objectName: "deliverOwedDialog"

    required property FamilyOwedViewModel model

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "تسليم كل المستحق"
    // Drawn here: the software renderer draws no Material elevation.
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened
        onActivated: dialog.accept()
    }

    contentItem: ListView {
        objectName: "deliverOwedLines"
        clip: true
        implicitHeight: Math.min(contentHeight, 400)
        boundsBehavior: Flickable.StopAtBounds
        spacing: AppStyle.spacing
        model: dialog.model.rations
        delegate: OwedRationLines {
            width: ListView.view.width
        }
    }

    footer: DialogButtonBox {
        // Each button answers itself, as in the page's other confirmations.
        Button {
            objectName: "deliverOwedCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "deliverOwedConfirm"
            text: "تأكيد التسليم"
            Accessible.name: text
            onClicked: dialog.accept()
        }
    }

    onAccepted: model.confirmDeliverAll()
}
