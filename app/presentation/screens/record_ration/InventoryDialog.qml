pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The form of a received ration: its number, its day of receipt (from a
// calendar) and the whole quantity received of each material. Fields are
// checked only on "تأكيد"; "إلغاء", Escape or a click outside close it with
// nothing stored.
Dialog {
    id: root
    objectName: "inventoryDialog"

    required property RationRecorder recorder

    property string numberError: ""
    property var quantityErrors: []

    // A fresh form over the recorder's materials.
    function openForm() {
        numberField.text = ""
        numberError = ""
        quantityErrors = []
        for (let i = 0; i < quantities.count; ++i) {
            const field = quantities.itemAt(i)
            if (field) {
                field.text = ""
                field.note = ""
            }
        }
        open()
        numberField.forceActiveFocus()
    }

    function quantityTexts() {
        const out = []
        for (let i = 0; i < quantities.count; ++i)
            out.push(quantities.itemAt(i).text)
        return out
    }

    function arrivalNotes() {
        const out = []
        for (let i = 0; i < quantities.count; ++i)
            out.push(quantities.itemAt(i).note)
        return out
    }

    function confirm() {
        const texts = quantityTexts()
        numberError = recorder.numberError(numberField.text)
        const errors = []
        let ok = numberError === ""
        for (let i = 0; i < texts.length; ++i) {
            errors.push(recorder.quantityError(texts[i]))
            if (errors[i] !== "")
                ok = false
        }
        quantityErrors = errors
        if (ok && recorder.confirm(numberField.text, texts, arrivalNotes()))
            close()
    }

    title: "إدخال تفاصيل الحصة"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    header: Label {
        text: root.title
        padding: 20
        bottomPadding: 8
        font.pixelSize: 18
        font.bold: true
        horizontalAlignment: Text.AlignLeft
        Accessible.name: text
    }

    // A message under a field.
    component ErrorText: Label {
        visible: text !== ""
        color: AppStyle.failure
        font.pixelSize: 12
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }

    // A field's leading sign: a glyph or an icon.
    component FieldIcon: Label {
        font.pixelSize: 18
        font.bold: true
        color: AppStyle.muted
        horizontalAlignment: Text.AlignHCenter
        Layout.preferredWidth: AppStyle.iconSize
    }

    contentItem: Flickable {
        id: flick
        objectName: "inventoryScroll"
        implicitWidth: form.implicitWidth
        implicitHeight: form.implicitHeight
        contentWidth: width
        contentHeight: form.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: flick.width
            spacing: 4

            Label {
                text: "رقم الحصة"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                FieldIcon { text: "#" }
                TextField {
                    id: numberField
                    objectName: "rationNumberField"
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: "رقم الحصة"
                }
            }
            ErrorText {
                objectName: "rationNumberError"
                text: root.numberError
            }

            Label {
                text: "تاريخ استلام الحصة"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.topMargin: 4
            }
            RowLayout {
                Layout.fillWidth: true
                Image {
                    source: AppStyle.icon("calendar")
                    sourceSize.width: AppStyle.iconSize
                    sourceSize.height: AppStyle.iconSize
                    Layout.preferredWidth: AppStyle.iconSize
                    Layout.preferredHeight: AppStyle.iconSize
                }
                TextField {
                    id: dateField
                    objectName: "rationDateField"
                    text: root.recorder.dateText
                    readOnly: true
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: "تاريخ استلام الحصة"
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: calendar.openAt(root.recorder.dateText)
                    Keys.onSpacePressed: calendar.openAt(root.recorder.dateText)
                    Keys.onReturnPressed: calendar.openAt(root.recorder.dateText)
                    TapHandler {
                        onTapped: calendar.openAt(root.recorder.dateText)
                    }
                }
            }

            Rectangle {
                implicitHeight: 1
                color: AppStyle.outline
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }

            Repeater {
                id: quantities
                model: root.recorder.materials
                ColumnLayout {
                    id: quantity
                    required property var modelData
                    required property int index
                    property alias text: quantityField.text
                    property alias note: noteField.text
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: quantity.modelData.label
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    TextField {
                        id: quantityField
                        objectName: "quantityField" + quantity.index
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        horizontalAlignment: TextInput.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: quantity.modelData.label
                    }
                    ErrorText {
                        objectName: "quantityError" + quantity.index
                        text: root.quantityErrors[quantity.index] ?? ""
                    }
                    Label {
                        objectName: "quantityDue" + quantity.index
                        visible: text !== ""
                        text: quantity.modelData.due
                        color: AppStyle.primary
                        font.pixelSize: 12
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    TextField {
                        id: noteField
                        objectName: "arrivalNoteField" + quantity.index
                        placeholderText: "ملاحظة عند الاستلام (نقص أو تلف)"
                        font.pixelSize: 13
                        horizontalAlignment: TextInput.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: "ملاحظة استلام " + quantity.modelData.label
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "inventoryCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: root.close()
        }
        Button {
            objectName: "inventoryConfirm"
            text: "تأكيد"
            flat: true
            Accessible.name: text
            onClicked: root.confirm()
        }
    }

    DatePickerDialog {
        id: calendar
        minimumDay: root.recorder.earliestDay
        maximumDay: root.recorder.latestDay
        onPicked: (day) => root.recorder.pickDay(day)
    }
}
