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

    title: details.name

    SubscriberDetailsViewModel {
        id: details
        subscriber: root.subscriber
        onDeliveryDialogRequested: deliveryDialog.open()
        onCloseRequested: (result) => AppNavigator.close(root, result)
    }

    Component.onCompleted: details.load()
    StackView.onDeactivating: {
        if (!StackView.view || StackView.index >= StackView.view.depth)
            details.screenClosed()
    }

    function refresh() {
        if (!details.isLoading)
            details.load()
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: root.refresh()
    }

    header: ToolBar {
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

    // One label and value of the information card.
    component InfoRow: RowLayout {
        id: info
        required property string iconName
        required property string label
        required property string value
        property color iconColor: AppStyle.muted
        property string valueName
        spacing: AppStyle.spacing
        Layout.fillWidth: true
        IconImage {
            source: AppStyle.icon(info.iconName)
            sourceSize: Qt.size(22, 22)
            color: info.iconColor
        }
        Label {
            text: info.label
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
        }
        Label {
            objectName: info.valueName
            text: info.value
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            Layout.fillWidth: true
            Accessible.name: info.label + " " + text
        }
    }

    BusyBody {
        anchors.fill: parent
        busy: details.isLoading

        Flickable {
            id: body
            objectName: "detailsBody"
            anchors.fill: parent
            contentHeight: cards.implicitHeight + 2 * AppStyle.padding
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            flickableDirection: Flickable.VerticalFlick

            readonly property bool pulled: contentY < -64
            onDragEnded: {
                if (pulled)
                    root.refresh()
            }

            Label {
                objectName: "pullHint"
                y: -height - 8
                anchors.horizontalCenter: parent.horizontalCenter
                visible: body.contentY < -8
                text: body.pulled ? "أفلت للتحديث" : "اسحب للتحديث"
                color: AppStyle.muted
            }

            ColumnLayout {
                id: cards
                y: AppStyle.padding
                width: Math.min(parent.width - 2 * AppStyle.padding, 640)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: AppStyle.padding

                // A suspended family: the notice alone.
                Pane {
                    objectName: "suspendedNotice"
                    visible: details.suspended
                    padding: AppStyle.padding
                    Layout.fillWidth: true
                    background: Rectangle {
                        radius: AppStyle.radius
                        color: Qt.rgba(root.orange.r, root.orange.g, root.orange.b, 0.14)
                        border.color: root.orange
                        border.width: 1
                    }
                    ColumnLayout {
                        width: parent.width
                        spacing: AppStyle.padding
                        RowLayout {
                            spacing: AppStyle.spacing
                            Layout.fillWidth: true
                            IconImage {
                                source: AppStyle.icon("info")
                                sourceSize: Qt.size(28, 28)
                                color: root.orange
                            }
                            Label {
                                text: "هذا المشترك معلّق"
                                color: root.orange
                                font.pixelSize: 18
                                font.bold: true
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                        }
                        Label {
                            text: "المشترك المعلق لا يمكنه استلام الحصص الجديدة، لكن سجلاته السابقة تبقى محفوظة. يمكنك تعليق مشترك مؤقتاً لحين استكمال أوراقه الرسمية أو لأي سبب إداري آخر."
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Button {
                            objectName: "unsuspendButton"
                            text: "إلغاء الحجب وتفعيل المشترك"
                            icon.source: AppStyle.icon("lock_open")
                            Material.background: Material.color(Material.Green, Material.Shade700)
                            Material.foreground: "white"
                            Layout.fillWidth: true
                            Accessible.name: text
                            // Drawn here: the software renderer draws no
                            // Material elevation or fill for this button.
                            background: Rectangle {
                                radius: 8
                                implicitHeight: 44
                                color: Material.color(Material.Green, Material.Shade700)
                            }
                            onClicked: details.unsuspend()
                        }
                    }
                }

                FamilyQuantitiesCard {
                    visible: !details.suspended
                    model: details
                }

                FamilyDeliveryCard {
                    visible: !details.suspended
                    model: details
                    onCancelRequested: (rationId, number) => {
                        cancelDialog.rationId = rationId
                        cancelDialog.message = "هل أنت متأكد من رغبتك في إلغاء تسليم حصة رقم " + number
                                               + "؟\nسيتم حذف سجل التسليم لهذه الحصة."
                        cancelDialog.open()
                    }
                    onPrintRequested: (rationId) => receipt.print(details.subscriber.id, rationId)
                }

                Card {
                    objectName: "debtCard"
                    visible: !details.suspended
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: AppStyle.spacing
                        Label {
                            text: "إدارة الديون"
                            font.pixelSize: 17
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Label {
                            text: "المبلغ المتبقي"
                            color: AppStyle.muted
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            spacing: AppStyle.spacing
                            Layout.fillWidth: true
                            Label {
                                text: "د.ع"
                                font.bold: true
                                color: AppStyle.primary
                            }
                            TextField {
                                objectName: "debtAmountField"
                                text: details.debtAmountText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                horizontalAlignment: TextInput.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: "المبلغ المتبقي"
                                onTextEdited: details.debtAmountText = text
                            }
                        }
                        Label {
                            objectName: "debtError"
                            visible: details.debtError !== ""
                            text: details.debtError
                            color: AppStyle.failure
                            font.pixelSize: 12
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Label {
                            text: "ملاحظات (اختياري)"
                            color: AppStyle.muted
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        TextArea {
                            objectName: "debtNotesField"
                            text: details.debtNotes
                            wrapMode: TextEdit.Wrap
                            horizontalAlignment: TextEdit.AlignLeft
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(implicitHeight, 3 * font.pixelSize * 1.6 + 24)
                            Accessible.name: "ملاحظات (اختياري)"
                            onTextChanged: {
                                if (text !== details.debtNotes)
                                    details.debtNotes = text
                            }
                        }
                        Button {
                            objectName: "debtSaveButton"
                            text: details.isSavingDebt ? "جاري الحفظ..." : "حفظ التعديلات"
                            icon.source: details.isSavingDebt ? "" : AppStyle.icon("save")
                            enabled: !details.isSavingDebt
                            highlighted: true
                            Layout.fillWidth: true
                            Accessible.name: text
                            onClicked: details.saveDebt()
                            BusyIndicator {
                                objectName: "debtSaveBusy"
                                visible: details.isSavingDebt
                                running: visible
                                width: 24
                                height: 24
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                Accessible.name: "جاري الحفظ..."
                            }
                        }
                    }
                }

                Card {
                    objectName: "infoCard"
                    visible: !details.suspended
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: AppStyle.spacing
                        Label {
                            text: "المعلومات الأساسية"
                            font.pixelSize: 17
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        InfoRow {
                            iconName: "person_outline"
                            label: "اسم رب الأسرة"
                            value: details.name
                            valueName: "infoName"
                        }
                        InfoRow {
                            iconName: "inventory_box"
                            label: "رقم البطاقة التموينية"
                            value: details.cardNumber
                            valueName: "infoCard"
                        }
                        ItemDelegate {
                            objectName: "phoneRow"
                            Layout.fillWidth: true
                            padding: 0
                            Accessible.name: "رقم الهاتف " + details.phone
                            onClicked: details.makePhoneCall()
                            contentItem: InfoRow {
                                iconName: "phone"
                                iconColor: AppStyle.primary
                                label: "رقم الهاتف"
                                value: details.phone
                                valueName: "infoPhone"
                            }
                        }
                        InfoRow {
                            iconName: "people"
                            label: "مجموع أفراد الأسرة"
                            value: "" + details.persons
                            valueName: "infoPersons"
                        }
                        InfoRow {
                            iconName: "calendar"
                            label: "تاريخ الإضافة"
                            value: details.addedOn
                            valueName: "infoAdded"
                        }
                        InfoRow {
                            iconName: details.active ? "check_circle" : "pause_circle"
                            iconColor: details.active ? root.green : root.orange
                            label: "حالة المشترك"
                            value: details.active ? "فعال" : "معلق"
                            valueName: "infoStatus"
                        }
                        Rectangle {
                            visible: details.notes !== ""
                            color: AppStyle.outline
                            implicitHeight: 1
                            Layout.fillWidth: true
                        }
                        InfoRow {
                            visible: details.notes !== ""
                            iconName: "edit_note"
                            label: "الملاحظات"
                            value: details.notes
                            valueName: "infoNotes"
                        }
                    }
                }
            }
        }
    }

    // The receipt of a ration: the print dialog, or a file when this run
    // cannot show one.
    ReceiptPrinter {
        id: receipt
        onSaveRequested: (suggestedPath) => {
            receiptPath.text = suggestedPath
            receiptSaveDialog.open()
        }
    }

    Dialog {
        id: receiptSaveDialog
        objectName: "receiptSaveDialog"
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

    DeliverySelectionDialog {
        id: deliveryDialog
        model: details
    }

    ConfirmDialog {
        id: cancelDialog
        objectName: "cancelDeliveryDialog"
        property string rationId
        title: "تأكيد إلغاء التسليم"
        noText: "تراجع"
        yesText: "نعم، قم بالإلغاء"
        onAnswered: (yes) => {
            if (yes)
                details.cancelDelivery(rationId)
        }
    }
}
