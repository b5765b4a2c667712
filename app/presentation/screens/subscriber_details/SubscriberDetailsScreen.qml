pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The page of one family at the counter: the quantities due for the ration
// picked, delivering and cancelling, the debt and the family's information;
// for a suspended family only the notice that lifts the suspension, after
// which the page closes with true.
Page {
    id: root
    objectName: "SubscriberDetailsScreen"

    required property var subscriber

    readonly property color green: Material.color(Material.Green, Material.Shade400)
    readonly property color orange: Material.color(Material.Orange, Material.Shade400)

    // The view-model, for the body.
    readonly property SubscriberDetailsViewModel viewModel: details
    // Who may collect for the family, and its hand-overs, for the body and the dialogs.
    readonly property FamilyCollectorsViewModel collectors: collectorsModel
    readonly property FamilyHandoversViewModel handovers: handoversModel

    FamilyCollectorsViewModel {
        id: collectorsModel
        services: Services
        messageBar: MessageBar
        familyId: root.subscriber.id
    }

    FamilyHandoversViewModel {
        id: handoversModel
        services: Services
        messageBar: MessageBar
        familyId: root.subscriber.id
        rationNumbers: {
            const numbers = {}
            for (const r of details.readyRations.concat(details.completedRations))
                numbers[r.id] = r.number
            return numbers
        }
    }
    // The receipts' printer, for the cards that print after a delivery.
    readonly property ReceiptPrinter receiptPrinter: receipt

    title: details.name

    // A message to the family from the agent's own phone or computer.
    FamilyNoticeSender {
        id: noticeSender
        services: Services
        messageBar: MessageBar
        settings: AppSettings
    }

    SubscriberDetailsViewModel {
        id: details
        services: Services
        messageBar: MessageBar
        subscriber: root.subscriber
        onDeliveryDialogRequested: root._dialog("delivery", deliveryDialogComponent).open()
        onDeliverAllDialogRequested: root._dialog("deliverAll", deliverAllDialogComponent).open()
        // The receipt of what was just handed over.
        onDelivered: (rationId) => receipt.printAfterDelivery(details.subscriber.id, rationId)
        onCloseRequested: (result) => AppNavigator.close(root, result)
    }


    function refresh() {
        if (!details.isLoading)
            details.load()
        collectorsModel.load()
        handoversModel.load()
    }

    // A completed ration's row was tapped: cancelling it is asked first.
    function askCancel(rationId: string, number: string) {
        const dialog = _dialog("cancel", cancelDialogComponent)
        dialog.rationId = rationId
        dialog.message = "هل أنت متأكد من رغبتك في إلغاء تسليم حصة رقم " + number
                         + "؟\nسيتم حذف سجل التسليم لهذه الحصة."
        dialog.open()
    }

    // The page's dialogs are made when first asked for, not with the page:
    // most visits at the counter open none of them.
    property var _dialogs: ({})
    function _dialog(name: string, component: Component): var {
        if (!_dialogs[name])
            _dialogs[name] = component.createObject(root)
        return _dialogs[name]
    }

    function printReceipt(rationId: string) {
        receipt.print(details.subscriber.id, rationId)
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: root.refresh()
    }

    // The counter's key: Enter asks to hand over the whole ration, a second
    // Enter (in the confirmation) confirms it. A field being typed into and a
    // button reached with Tab keep their own Enter.
    readonly property Item _focused: Window.activeFocusItem
    // A dialog is shown over the page: the keys are the dialog's (a popup's
    // item joins the overlay while it shows).
    readonly property bool _dialogShown: {
        const shown = Overlay.overlay ? Overlay.overlay.children : []
        for (let i = 0; i < shown.length; ++i) {
            if (shown[i].visible)
                return true
        }
        return false
    }
    function _keepsEnter(item: Item): bool {
        if (!(item instanceof TextInput) && !(item instanceof TextEdit) && !(item instanceof AbstractButton))
            return false
        for (let p = item; p; p = p.parent) {
            if (p === root)
                return true
        }
        return false
    }
    Shortcut {
        objectName: "deliverAllShortcut"
        sequences: ["Return", "Enter"]
        // From the moment the page starts sliding in: the agent's Enter
        // does not wait for the animation.
        enabled: (root.StackView.status === StackView.Active || root.StackView.status === StackView.Activating)
                 && !details.isLoading
                 && details.deliverAllRationId !== "" && !root._keepsEnter(root._focused) && !root._dialogShown
        onActivated: details.requestDeliverAll()
    }
    // The keyboard follows the agent onto the page, off the list's field below it.
    StackView.onActivated: root.forceActiveFocus()
    // Escape back to the list wherever the focus went: a closed dialog hands
    // it to the window itself, outside the stack that handles Escape. An
    // open dialog keeps Escape, and closes.
    Shortcut {
        sequence: "Escape"
        enabled: root.StackView.status === StackView.Active && !root._dialogShown
        onActivated: AppNavigator.close(root, undefined)
    }

    function openPrinterSettings() {
        AppNavigator.push(Qt.resolvedUrl("../settings/ReceiptPrinterScreen.qml"), {}, null)
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                objectName: "detailsTitle"
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "noticeButton"
                icon.source: AppStyle.icon("phone")
                enabled: !details.isLoading && !noticeSender.busy
                ToolTip.text: "إرسال رسالة للعائلة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: noticeMenu.open()

                Menu {
                    id: noticeMenu
                    objectName: "noticeMenu"
                    MenuItem {
                        objectName: "noticeArrived"
                        text: "وصلت الحصة"
                        onTriggered: noticeSender.send(details.subscriber, FamilyNoticeSender.RationArrived)
                    }
                    MenuItem {
                        objectName: "noticeSummary"
                        text: "ملخص ما استلمته العائلة"
                        onTriggered: noticeSender.send(details.subscriber, FamilyNoticeSender.DeliverySummary)
                    }
                    MenuItem {
                        objectName: "noticeDebt"
                        text: "تذكير بالدين"
                        onTriggered: noticeSender.send(details.subscriber, FamilyNoticeSender.DebtReminder)
                    }
                }
            }
            ToolButton {
                objectName: "printCardButton"
                icon.source: AppStyle.icon("qr_code")
                enabled: !cardPrinter.busy
                ToolTip.text: "طباعة بطاقة العائلة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: cardPrinter.printCards([root.subscriber])
            }
            ToolButton {
                objectName: "printerSettingsButton"
                icon.source: AppStyle.icon("print")
                ToolTip.text: "طابعة الوصولات"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.openPrinterSettings()
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: AppStyle.icon("refresh")
                enabled: !details.isLoading
                ToolTip.text: "تحديث"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.refresh()
            }
        }
    }

    BusyBody {
        anchors.fill: parent
        busy: details.isLoading || bodyLoader.status !== Loader.Ready

        // Made a piece at a time between frames, so the window keeps
        // drawing while a page of this size is put together.
        Loader {
            id: bodyLoader
            anchors.fill: parent
            asynchronous: true
            Component.onCompleted: setSource(Qt.resolvedUrl("SubscriberDetailsBody.qml"), { page: root })
        }
    }

    // The family's card with its code, for the counter's scanner.
    FamilyCardPrinter {
        id: cardPrinter
        services: Services
        messageBar: MessageBar
    }

    // The receipt of a ration: the print dialog, or a file when this run
    // cannot show one.
    ReceiptPrinter {
        id: receipt
        services: Services
        messageBar: MessageBar
        settings: AppSettings
        onSaveRequested: (suggestedPath) => {
            const dialog = root._dialog("receiptSave", receiptSaveDialogComponent)
            dialog.path = suggestedPath
            dialog.open()
        }
    }

    Component {
        id: receiptSaveDialogComponent
        Dialog {
            id: receiptSave
            objectName: "receiptSaveDialog"
            property alias path: receiptPath.text
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 48 : 320, 420)
            modal: true
            title: "حفظ الوصل في ملف"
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
                    id: receiptPath
                    objectName: "receiptSavePath"
                    Layout.fillWidth: true
                    horizontalAlignment: TextInput.AlignLeft
                    Accessible.name: "مسار الملف"
                }
            }
            footer: DialogButtonBox {
                // A receipt printer chosen once: receipts then print with no question.
                Button {
                    objectName: "receiptPrinterSettings"
                    text: "طابعة الوصولات"
                    flat: true
                    Accessible.name: text
                    onClicked: {
                        receiptSave.close()
                        root.openPrinterSettings()
                    }
                }
                Button {
                    text: "إلغاء"
                    flat: true
                    Accessible.name: text
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button {
                    objectName: "receiptSaveConfirm"
                    text: "حفظ"
                    flat: true
                    Accessible.name: text
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
            onAccepted: receipt.savePdf(receiptPath.text)
        }
    }

    Component {
        id: deliveryDialogComponent
        DeliverySelectionDialog {
            model: details
            collectors: collectorsModel
        }
    }

    Component {
        id: deliverAllDialogComponent
        DeliverAllDialog {
            model: details
            collectors: collectorsModel
        }
    }

    Component {
        id: cancelDialogComponent
        ConfirmDialog {
            id: cancelConfirm
            objectName: "cancelDeliveryDialog"
            property string rationId
            title: "تأكيد إلغاء التسليم"
            noText: "تراجع"
            yesText: "نعم، قم بالإلغاء"
            onAnswered: (yes) => {
                if (yes)
                    details.cancelDelivery(cancelConfirm.rationId)
            }
        }
    }
}
