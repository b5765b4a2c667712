pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The confirmation of "تسليم الحصة كاملة": every material still due, with its
// quantity for this family. Enter confirms, Escape closes.
Dialog {
    id: dialog
    objectName: "deliverAllDialog"

    required property SubscriberDetailsViewModel model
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
    title: "تسليم حصة رقم: " + model.deliverAllNumber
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
            objectName: "deliverAllLines"
            clip: true
            implicitHeight: Math.min(contentHeight, 360)
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            model: dialog.model.deliverAllLines
            delegate: DueLine {}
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

    // One material still due: its name, and its quantity at the end.
    component DueLine: RowLayout {
        id: line
        required property var modelData
        width: ListView.view.width
        height: 36
        spacing: AppStyle.spacing
        Label {
            text: line.modelData.name
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: line.modelData.amount
            font.bold: true
            color: AppStyle.primary
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        // Each button answers itself: no roles to look up (the linter of
        // Qt 6.4 does not know DialogButtonBox's), and the last button stays
        // the one a window-wide Enter presses.
        Button {
            objectName: "deliverAllCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "deliverAllConfirm"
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
    onAccepted: model.confirmDeliverAll(picker ? picker.collectedBy : {})
}
