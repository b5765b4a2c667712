import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// Adding or changing one person allowed to collect for the family. The name
// is required; "صالح حتى" is a date or empty (no end).
Dialog {
    id: dialog
    objectName: "collectorDialog"

    required property FamilyCollectorsViewModel model
    property string collectorId

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 440)
    modal: true
    focus: true
    title: collectorId === "" ? "إضافة مخوّل بالاستلام" : "تعديل المخوّل بالاستلام"
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    // Opens on `collector` (a map of the collectors list), or empty for a new one.
    function openFor(collector: var) {
        collectorId = collector.id || ""
        nameField.text = collector.name || ""
        relationField.text = collector.relation || ""
        phoneField.text = collector.phone || ""
        idField.text = collector.idNumber || ""
        untilField.text = (collector.validUntil || "").replace(/-/g, "/")
        noteField.text = collector.note || ""
        open()
        nameField.forceActiveFocus()
    }

    Connections {
        target: dialog.model
        function onSaved() { dialog.close() }
    }

    readonly property string dateError: model.dateError(untilField.text)
    readonly property bool canSave: nameField.text.trim() !== "" && dateError === "" && !model.saving

    // A child, not contentItem: ids inside an assigned contentItem make it
    // built at once.
    Flickable {
        implicitWidth: fields.implicitWidth
        implicitHeight: Math.min(fields.implicitHeight, dialog.parent ? dialog.parent.height - 220 : 460)
        width: parent ? parent.width : implicitWidth
        height: implicitHeight
        contentHeight: fields.implicitHeight
        clip: true
        ColumnLayout {
            id: fields
            width: parent.width
            spacing: 4
            Field { id: nameField; label: "الاسم"; fieldName: "collectorName" }
            Field { id: relationField; label: "صلة القرابة (اختياري)"; fieldName: "collectorRelation" }
            Field { id: phoneField; label: "رقم الهاتف (اختياري)"; fieldName: "collectorPhone"; ltr: true }
            Field { id: idField; label: "رقم وثيقة الهوية (اختياري)"; fieldName: "collectorIdNumber"; ltr: true }
            Field { id: untilField; label: "صالح حتى (اختياري، مثل 2027/12/31)"; fieldName: "collectorUntil"; ltr: true }
            Label {
                objectName: "collectorUntilError"
                visible: dialog.dateError !== ""
                text: dialog.dateError
                color: AppStyle.failure
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Field { id: noteField; label: "ملاحظة (اختياري)"; fieldName: "collectorNote" }
        }
    }

    component Field: ColumnLayout {
        id: field
        required property string label
        required property string fieldName
        property bool ltr: false
        property alias text: input.text
        spacing: 2
        Layout.fillWidth: true
        Label {
            text: field.label
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        TextField {
            id: input
            objectName: field.fieldName
            horizontalAlignment: field.ltr ? TextInput.AlignRight : TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: field.label
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "collectorCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.close()
        }
        FilledButton {
            objectName: "collectorSave"
            text: "حفظ"
            enabled: dialog.canSave
            Accessible.name: text
            onClicked: dialog.model.save({
                id: dialog.collectorId,
                name: nameField.text,
                relation: relationField.text,
                phone: phoneField.text,
                idNumber: idField.text,
                validUntil: untilField.text,
                note: noteField.text
            })
        }
    }
}
