import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// What the family is still owed from more than one ration, oldest first, and
// "تسليم كل المستحق" (Ctrl+Enter) that hands all of it over after one
// confirmation. With one ration owed the page's delivery cards already say
// it, so the card stays hidden. One receipt per ration follows, each in turn.
Card {
    id: card
    objectName: "owedCard"

    required property SubscriberDetailsScreen page
    readonly property FamilyOwedViewModel owed: owedModel

    visible: owedModel.shown
    Layout.fillWidth: true

    FamilyOwedViewModel {
        id: owedModel
        services: Services
        messageBar: MessageBar
        subscriberId: card.page.viewModel.subscriber.id
        suspended: card.page.viewModel.suspended
        onConfirmRequested: {
            if (!card._dialog)
                card._dialog = dialogComponent.createObject(card.page, { model: owedModel,
                                                                         collectors: card.page.collectors })
            card._dialog.open()
        }
        onDeliveredAll: (rationIds) => {
            card._receipts = Array.from(rationIds)
            card._nextReceipt()
            card.page.refresh()
        }
    }

    // Any delivery on the page changes what is owed.
    Connections {
        target: card.page.viewModel
        function onRationsChanged() { owedModel.reload() }
    }

    // The receipts of one "deliver all owed", one ration after the other:
    // the printer takes one request at a time.
    property var _receipts: []
    property var _dialog: null
    function _nextReceipt() {
        if (_receipts.length === 0)
            return
        // Taken off a copy and put back: a list held by a property is read
        // as a copy, so shifting it in place would change nothing.
        const left = Array.from(_receipts)
        const rationId = left.shift()
        _receipts = left
        card.page.receiptPrinter.printAfterDelivery(owedModel.subscriberId, rationId)
    }
    Connections {
        target: card.page.receiptPrinter
        function onFinished() { card._nextReceipt() }
    }

    Shortcut {
        objectName: "deliverOwedShortcut"
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: card.visible && !owedModel.busy && !card.page.viewModel.isLoading
                 && !(card._dialog && card._dialog.visible)
        onActivated: owedModel.requestDeliverAll()
    }

    Component {
        id: dialogComponent
        DeliverOwedDialog {}
    }

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        Label {
            text: "المستحق للعائلة"
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "owedCount"
            text: "حصص لم تُستلم بالكامل: " + owedModel.rationCount
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }

        Repeater {
            model: owedModel.rations
            delegate: OwedRationLines {
                objectName: "owedRation" + index
                Layout.fillWidth: true
            }
        }

        FilledButton {
            objectName: "deliverOwedButton"
            text: "تسليم كل المستحق"
            icon.source: AppStyle.icon("truck")
            enabled: !owedModel.busy && !card.page.viewModel.isLoading
            Layout.fillWidth: true
            Layout.topMargin: AppStyle.spacing
            Accessible.name: text
            onClicked: owedModel.requestDeliverAll()
        }
    }
}
