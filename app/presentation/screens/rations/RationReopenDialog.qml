pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// Reopening a closed ration: the agent says why, and the reason is kept with
// the ration and in the record of changes.
Dialog {
    id: reopenDialog

    required property RationDetailsViewModel details

    objectName: "reopenRationDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 460)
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
            source: AppStyle.icon("lock_open")
            sourceSize.width: AppStyle.iconSize
            sourceSize.height: AppStyle.iconSize
            color: AppStyle.primary
            Layout.leftMargin: 24
            Layout.topMargin: 20
        }
        Label {
            text: "إعادة فتح الحصة رقم " + reopenDialog.details.rationNumber
            font.pixelSize: 19
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Accessible.name: text
        }
    }

    property bool errorShown: false
    // The reason as typed.
    property string reason: ""
    focus: true

    function openForm() {
        reason = ""
        errorShown = false
        open()
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing
        Label {
            text: "لماذا تعيد فتح هذه الحصة؟"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        TextField {
            objectName: "reopenReasonField"
            text: reopenDialog.reason
            // A message of the last try goes as the reason changes.
            onTextChanged: {
                reopenDialog.reason = text
                reopenDialog.errorShown = false
            }
            focus: true
            placeholderText: "سبب إعادة الفتح"
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: placeholderText
        }
        Label {
            objectName: "reopenReasonError"
            visible: reopenDialog.errorShown && text !== ""
            text: reopenDialog.details.reopenError
            color: AppStyle.failure
            font.pixelSize: 12
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelReopenButton"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: reopenDialog.close()
        }
        Button {
            objectName: "confirmReopenButton"
            text: "إعادة فتح الحصة"
            flat: true
            Accessible.name: text
            onClicked: {
                reopenDialog.errorShown = true
                reopenDialog.details.reopenRation(reopenDialog.reason)
            }
        }
    }
}
