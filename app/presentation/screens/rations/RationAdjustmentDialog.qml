import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// Adding or changing one adjustment of the ration's stock: the material, the
// quantity, the reason (and for "أخرى" which way), a note and the day.
Dialog {
    id: adjustmentDialog

    required property RationDetailsViewModel details

    objectName: "rationAdjustmentDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
    modal: true
    closePolicy: Popup.NoAutoClose
    title: adjustmentDialog.editedId === "" ? "إضافة تسوية" : "تعديل التسوية"
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    property string editedId: ""
    property var materials: []
    property bool errorsShown: false
    readonly property bool otherReason: reasonBox.currentText === "أخرى"

    // `line`: an entry of adjustmentLines to change, or null for a new one.
    function openFor(line: var) {
        materials = details.adjustmentMaterials()
        details.clearAdjustmentErrors()
        errorsShown = false
        editedId = line ? line.id : ""
        let at = 0
        for (let i = 0; i < materials.length; ++i)
            if (line && materials[i].id === line.itemId)
                at = i
        materialBox.currentIndex = at
        quantityField.text = line ? line.quantity : ""
        reasonBox.currentIndex = line ? Math.max(0, details.adjustmentReasons.indexOf(line.reason)) : 0
        lossButton.checked = line ? line.loss : false
        foundButton.checked = line ? !line.loss : false
        noteField.text = line ? line.note : ""
        dayField.text = line ? line.date : Qt.formatDate(new Date(), "yyyy-MM-dd")
        open()
    }

    Connections {
        target: adjustmentDialog.details
        function onAdjustmentSaved() {
            adjustmentDialog.close()
        }
    }

    // The form as the dialog's own content (not its deferred contentItem), so
    // that its fields can be named.
    Flickable {
        anchors.fill: parent
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: AppStyle.spacing

            Label {
                text: "المادة"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            ComboBox {
                id: materialBox
                objectName: "adjustmentMaterial"
                model: adjustmentDialog.materials
                textRole: "name"
                Layout.fillWidth: true
                Accessible.name: "المادة"
            }
            Label {
                text: "الكمية"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: AppStyle.spacing
                TextField {
                    id: quantityField
                    objectName: "adjustmentQuantity"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: "الكمية"
                }
                Label {
                    text: materialBox.currentIndex >= 0 && materialBox.currentIndex < adjustmentDialog.materials.length
                          ? adjustmentDialog.materials[materialBox.currentIndex].unit : ""
                    color: AppStyle.muted
                }
            }
            Label {
                objectName: "adjustmentQuantityError"
                visible: adjustmentDialog.errorsShown && text !== ""
                text: adjustmentDialog.details.adjustmentQuantityError
                color: AppStyle.failure
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                text: "السبب"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            ComboBox {
                id: reasonBox
                objectName: "adjustmentReason"
                model: adjustmentDialog.details.adjustmentReasons
                Layout.fillWidth: true
                Accessible.name: "السبب"
            }
            RowLayout {
                visible: adjustmentDialog.otherReason
                Layout.fillWidth: true
                spacing: AppStyle.spacing
                RadioButton {
                    id: lossButton
                    objectName: "adjustmentLoss"
                    text: "نقص من المخزن"
                    Accessible.name: text
                }
                RadioButton {
                    id: foundButton
                    objectName: "adjustmentFound"
                    text: "زيادة في المخزن"
                    Accessible.name: text
                }
            }
            Label {
                objectName: "adjustmentReasonError"
                visible: adjustmentDialog.errorsShown && text !== ""
                text: adjustmentDialog.details.adjustmentReasonError
                color: AppStyle.failure
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            TextField {
                id: noteField
                objectName: "adjustmentNote"
                placeholderText: "ملاحظة"
                Layout.fillWidth: true
                Accessible.name: "ملاحظة"
            }
            Label {
                text: "تاريخ التسوية"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            TextField {
                id: dayField
                objectName: "adjustmentDay"
                inputMethodHints: Qt.ImhDate
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "تاريخ التسوية"
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelAdjustmentButton"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: adjustmentDialog.close()
        }
        Button {
            objectName: "saveAdjustmentButton"
            text: "حفظ"
            flat: true
            enabled: !adjustmentDialog.details.adjustmentSaving
            Accessible.name: text
            onClicked: {
                adjustmentDialog.errorsShown = true
                const m = adjustmentDialog.materials[materialBox.currentIndex]
                adjustmentDialog.details.saveAdjustment(adjustmentDialog.editedId, m ? m.id : "",
                                                        quantityField.text, reasonBox.currentText,
                                                        lossButton.checked ? 1 : foundButton.checked ? 2 : 0,
                                                        noteField.text, dayField.text)
            }
        }
    }
}
