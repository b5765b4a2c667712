pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// Correcting the received quantities: one field per material of the ration.
Dialog {
    id: correctionDialog

    required property RationDetailsViewModel details

    objectName: "rationCorrectionDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
    modal: true
    closePolicy: Popup.NoAutoClose
    title: "تعديل كميات الحصة رقم " + correctionDialog.details.rationNumber
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    property var fields: []

    // The texts as typed, one per material, in the form's order.
    function typedTexts(): var {
        const texts = []
        for (let i = 0; i < fieldRepeater.count; ++i)
            texts.push(fieldRepeater.itemAt(i).typed)
        return texts
    }

    function openForm() {
        fields = correctionDialog.details.correctionFields()
        // The messages of a former opening stay out of view until the next save.
        errorsShown = false
        open()
    }
    property bool errorsShown: false

    contentItem: Flickable {
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: AppStyle.spacing
            Repeater {
                id: fieldRepeater
                model: correctionDialog.fields
                delegate: ColumnLayout {
                    id: cfield
                    required property var modelData
                    required property int index
                    readonly property string typed: input.text
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: cfield.modelData.name
                        color: AppStyle.muted
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppStyle.spacing
                        TextField {
                            id: input
                            objectName: "quantityField" + cfield.index
                            text: cfield.modelData.text
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            horizontalAlignment: TextInput.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: cfield.modelData.name
                        }
                        Label {
                            text: cfield.modelData.unit
                            color: AppStyle.muted
                        }
                    }
                    Label {
                        objectName: "quantityError" + cfield.index
                        readonly property string message: correctionDialog.errorsShown
                            && cfield.index < correctionDialog.details.correctionErrors.length
                            ? correctionDialog.details.correctionErrors[cfield.index] : ""
                        visible: message !== ""
                        text: message
                        color: AppStyle.failure
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelCorrectionButton"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: correctionDialog.close()
        }
        Button {
            objectName: "saveCorrectionButton"
            text: "حفظ التعديلات"
            flat: true
            Accessible.name: text
            onClicked: {
                correctionDialog.errorsShown = true
                correctionDialog.details.saveCorrection(correctionDialog.typedTexts())
            }
        }
    }
}
