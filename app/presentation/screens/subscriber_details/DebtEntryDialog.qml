import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// A payment or a new debt in the family's book: the amount, its date (today
// unless changed) and a note.
Dialog {
    id: dialog
    objectName: "debtEntryDialog"

    required property DebtBookViewModel book
    property bool payment: true

    function openFor(isPayment: bool) {
        payment = isPayment
        amountField.text = ""
        dateField.text = dialog.book.todayText
        noteField.text = ""
        dialog.book.clearEntryError()
        open()
        amountField.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 440)
    modal: true
    title: payment ? "تسديد من الدين" : "إضافة دين"
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: AppStyle.spacing
        Label {
            text: "المتبقي الآن: " + dialog.book.balanceText
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: "المبلغ (د.ع)"
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        TextField {
            id: amountField
            objectName: "debtEntryAmount"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: "المبلغ"
            onAccepted: dialog.save()
        }
        Label {
            text: "التاريخ"
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        TextField {
            id: dateField
            objectName: "debtEntryDate"
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: "التاريخ"
        }
        Label {
            text: "ملاحظة (اختياري)"
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        TextField {
            id: noteField
            objectName: "debtEntryNote"
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: "ملاحظة"
        }
        Label {
            objectName: "debtEntryError"
            visible: dialog.book.entryError !== ""
            text: dialog.book.entryError
            color: AppStyle.failure
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }

    function save() {
        dialog.book.addEntry(dialog.payment, amountField.text, dateField.text, noteField.text)
    }

    footer: DialogButtonBox {
        Button {
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.close()
        }
        Button {
            objectName: "debtEntrySave"
            text: dialog.book.busy ? "جاري الحفظ..." : "حفظ"
            enabled: !dialog.book.busy
            flat: true
            Accessible.name: text
            onClicked: dialog.save()
        }
    }
}
