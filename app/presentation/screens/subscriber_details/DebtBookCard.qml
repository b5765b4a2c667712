pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The family's debt book on its page: what it owes now, a payment or a new
// debt in two keys, the entries newest first with the balance after each,
// the statement of a period and a reminder by WhatsApp or SMS.
Card {
    id: card
    objectName: "debtBookCard"

    // The family page: its view-model holds the debt card's field, which
    // follows the balance after a payment or a new debt.
    required property SubscriberDetailsScreen page

    readonly property DebtBookViewModel book: bookModel

    // The card's dialogs, made by the page when first asked for (once the
    // page is in its window, whose overlay they open on).
    function dialog(name: string, component: Component): var {
        return card.page._dialog(name, component)
    }

    DebtBookViewModel {
        id: bookModel
        services: Services
        messageBar: MessageBar
        subscriber: card.page.viewModel.subscriber
        onEntryAdded: {
            card.page.viewModel.debtAmountText = bookModel.balanceFieldText
            card.dialog("debtEntry", entryDialogComponent).close()
        }
        onSaveRequested: (suggestedPath) => {
            const save = card.dialog("debtStatementSave", saveDialogComponent)
            save.path = suggestedPath
            save.open()
        }
    }

    // The page pulled down, refreshed or reloaded after a delivery: the book
    // is read again with it (another computer may have written in it).
    Connections {
        target: card.page.viewModel
        function onBusyChanged() {
            if (!card.page.viewModel.busy)
                bookModel.load()
        }
    }

    FamilyNoticeSender {
        id: reminder
        services: Services
        messageBar: MessageBar
        settings: AppSettings
    }

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        RowLayout {
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            Label {
                text: "سجل الديون"
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                objectName: "debtBookBalance"
                text: "المتبقي: " + bookModel.balanceText
                font.bold: true
                color: bookModel.balance > 0 ? AppStyle.warning : AppStyle.primary
                Accessible.name: text
            }
        }

        GridLayout {
            columns: 2
            columnSpacing: AppStyle.spacing
            rowSpacing: AppStyle.spacing
            Layout.fillWidth: true
            FilledButton {
                objectName: "debtPaymentButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "تسديد"
                icon.source: AppStyle.icon("check")
                enabled: !bookModel.busy
                Accessible.name: text
                onClicked: card.dialog("debtEntry", entryDialogComponent).openFor(true)
            }
            Button {
                objectName: "debtChargeButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "إضافة دين"
                icon.source: AppStyle.icon("add")
                flat: true
                enabled: !bookModel.busy
                Accessible.name: text
                onClicked: card.dialog("debtEntry", entryDialogComponent).openFor(false)
            }
            Button {
                objectName: "debtStatementButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "كشف حساب"
                icon.source: AppStyle.icon("print")
                flat: true
                enabled: !bookModel.busy
                Accessible.name: text
                onClicked: card.dialog("debtStatement", statementDialogComponent).openWith(bookModel.firstDateText, bookModel.todayText)
            }
            Button {
                objectName: "debtReminderButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "تذكير بالدين"
                icon.source: AppStyle.icon("phone")
                flat: true
                enabled: !reminder.busy && bookModel.balance > 0
                Accessible.name: text
                onClicked: reminder.send(bookModel.familyNow, FamilyNoticeSender.DebtReminder)
            }
        }

        Label {
            objectName: "debtBookEmpty"
            visible: bookModel.loaded && bookModel.entries.length === 0
            text: "لا توجد قيود في سجل هذه العائلة بعد."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }

        Repeater {
            objectName: "debtEntries"
            model: bookModel.entries
            delegate: ColumnLayout {
                id: entryRow
                required property var modelData
                required property int index
                spacing: 2
                Layout.fillWidth: true
                Rectangle {
                    visible: entryRow.index > 0
                    color: AppStyle.outline
                    implicitHeight: 1
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: AppStyle.spacing
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: entryRow.modelData.kindText
                                  + (entryRow.modelData.note !== "" ? ": " + entryRow.modelData.note : "")
                            font.bold: true
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Label {
                            objectName: "debtEntryDate" + entryRow.index
                            text: entryRow.modelData.dateText
                            color: AppStyle.muted
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                    }
                    ColumnLayout {
                        spacing: 0
                        Label {
                            objectName: "debtEntryAmount"
                            text: entryRow.modelData.amountText
                            font.bold: true
                            color: entryRow.modelData.kind === 2 ? AppStyle.primary : AppStyle.warning
                            horizontalAlignment: Text.AlignRight
                            Layout.alignment: Qt.AlignRight
                            Accessible.name: entryRow.modelData.kindText + " " + text
                        }
                        Label {
                            text: "الرصيد " + entryRow.modelData.balanceText
                            color: AppStyle.muted
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignRight
                            Layout.alignment: Qt.AlignRight
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }

    Component {
        id: entryDialogComponent
        DebtEntryDialog {
            book: bookModel
        }
    }

    Component {
        id: statementDialogComponent
        DebtStatementDialog {
            book: bookModel
        }
    }

    // Where a statement goes when this run has no print dialog, or the
    // agent chose a file.
    Component {
        id: saveDialogComponent
    Dialog {
        id: saveDialog
        objectName: "debtStatementSaveDialog"
        property alias path: savePath.text
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "حفظ الكشف في ملف"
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
                text: "مسار الملف"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            TextField {
                id: savePath
                objectName: "debtStatementSavePath"
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "مسار الملف"
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "إلغاء"
                flat: true
                Accessible.name: text
                onClicked: saveDialog.close()
            }
            Button {
                objectName: "debtStatementSaveConfirm"
                text: "حفظ"
                flat: true
                Accessible.name: text
                onClicked: {
                    saveDialog.close()
                    bookModel.savePdf(savePath.text)
                }
            }
        }
    }
    }
}
