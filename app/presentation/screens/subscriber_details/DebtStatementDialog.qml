import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The statement of a period of the family's book: from and to (the whole
// book up to today unless changed), on A4 or on the receipts' 80 mm roll,
// printed or saved as a PDF file.
Dialog {
    id: dialog
    objectName: "debtStatementDialog"

    required property DebtBookViewModel book

    function openWith(from: string, to: string) {
        fromField.text = from
        toField.text = to
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 440)
    modal: true
    title: "كشف حساب الدين"
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: AppStyle.spacing
        GridLayout {
            columns: 2
            columnSpacing: AppStyle.spacing
            Layout.fillWidth: true
            Label {
                text: "من"
                color: AppStyle.muted
            }
            TextField {
                id: fromField
                objectName: "statementFrom"
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "من تاريخ"
            }
            Label {
                text: "إلى"
                color: AppStyle.muted
            }
            TextField {
                id: toField
                objectName: "statementTo"
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "إلى تاريخ"
            }
        }
        RowLayout {
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            RadioButton {
                id: a4Choice
                objectName: "statementA4"
                text: "ورقة A4"
                checked: true
                Accessible.name: text
            }
            RadioButton {
                objectName: "statementRoll"
                text: "ورق الوصولات ٨٠ ملم"
                Accessible.name: text
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: dialog.close()
        }
        Button {
            objectName: "statementSave"
            text: "حفظ PDF"
            flat: true
            enabled: !dialog.book.busy
            Accessible.name: text
            onClicked: {
                dialog.close()
                dialog.book.printStatement(fromField.text, toField.text, !a4Choice.checked, true)
            }
        }
        Button {
            objectName: "statementPrint"
            text: "طباعة"
            flat: true
            enabled: !dialog.book.busy
            Accessible.name: text
            onClicked: {
                dialog.close()
                dialog.book.printStatement(fromField.text, toField.text, !a4Choice.checked, false)
            }
        }
    }
}
