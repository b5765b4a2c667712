import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The confirmation of "تسليم كل المستحق": every ration still owed with its
// materials and quantities, and who collected. Enter confirms, Escape closes.
Dialog {
    id: dialog
    objectName: "deliverOwedDialog"

    required property FamilyOwedViewModel model
    // The family's collectors, offered as who collected.
    property FamilyCollectorsViewModel collectors: null
    // Set by the picker itself: an id inside contentItem would make the
    // content be built at once rather than when shown.
    property CollectedByPicker picker: null
    readonly property bool collectedByValid: !picker || picker.valid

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
        onActivated: {
            if (dialog.collectedByValid)
                dialog.accept()
        }
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing
        ListView {
            objectName: "deliverOwedLines"
            clip: true
            implicitHeight: Math.min(contentHeight, 360)
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            spacing: AppStyle.spacing
            model: dialog.model.rations
            delegate: OwedRationLines {
                width: ListView.view.width
            }
        }
        Rectangle {
            color: AppStyle.outline
            implicitHeight: 1
            Layout.fillWidth: true
        }
        CollectedByPicker {
            collectors: dialog.collectors
            Layout.fillWidth: true
            Component.onCompleted: dialog.picker = this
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
            enabled: dialog.collectedByValid
            Accessible.name: text
            onClicked: dialog.accept()
        }
    }

    onAboutToShow: {
        if (picker)
            picker.reset()
    }
    onAccepted: {
        model.collectedBy = picker ? picker.collectedBy : {}
        model.confirmDeliverAll()
    }
}
