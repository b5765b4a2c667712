pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// What a family's page scrolls: the suspended notice, or the quantities, the
// delivery, the debt and the information cards. The page makes it a piece at
// a time between frames once it is shown.
Flickable {
    id: body

    // The page showing this body: its view-model, its colours and the
    // dialogs it opens.
    required property SubscriberDetailsScreen page
    readonly property SubscriberDetailsViewModel details: page.viewModel

    objectName: "detailsBody"
    contentHeight: cards.implicitHeight + 2 * AppStyle.padding
    clip: true
    boundsBehavior: Flickable.DragOverBounds
    flickableDirection: Flickable.VerticalFlick

    readonly property bool pulled: contentY < -64
    onDragEnded: {
        if (pulled)
            body.page.refresh()
    }

    Label {
        objectName: "pullHint"
        y: -height - 8
        anchors.horizontalCenter: parent.horizontalCenter
        visible: body.contentY < -8
        text: body.pulled ? "أفلت للتحديث" : "اسحب للتحديث"
        color: AppStyle.muted
    }

    // A wide window lays the page in two columns: the family (information,
    // then debt) at the start, the counter's cards beside it.
    readonly property bool wide: width >= 1200

    ColumnLayout {
        id: cards
        y: AppStyle.padding
        width: Math.min(parent.width - 2 * AppStyle.padding, body.wide ? 1320 : 640)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: AppStyle.padding

        // A suspended family: the notice alone.
        Pane {
            objectName: "suspendedNotice"
            visible: body.details.suspended
            padding: AppStyle.padding
            Layout.fillWidth: true
            background: Rectangle {
                radius: AppStyle.radius
                color: Qt.rgba(body.page.orange.r, body.page.orange.g, body.page.orange.b, 0.14)
                border.color: body.page.orange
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
                        color: body.page.orange
                    }
                    Label {
                        text: "هذا المشترك معلّق"
                        color: body.page.orange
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
                    onClicked: body.details.unsuspend()
                }
            }
        }

        GridLayout {
            visible: !body.details.suspended
            columns: body.wide ? 2 : 1
            columnSpacing: AppStyle.padding
            rowSpacing: AppStyle.padding
            Layout.fillWidth: true

            ColumnLayout {
                objectName: "counterColumn"
                spacing: AppStyle.padding
                Layout.row: 0
                Layout.column: body.wide ? 1 : 0
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                FamilyOwedCard { page: body.page }

                FilledButton {
                    objectName: "deliverAllButton"
                    visible: body.details.deliverAllRationId !== ""
                    text: "تسليم الحصة كاملة"
                    icon.source: AppStyle.icon("truck")
                    enabled: !body.details.isLoading
                    Layout.fillWidth: true
                    Accessible.name: text
                    onClicked: body.details.requestDeliverAll()
                }

                FamilyQuantitiesCard {
                    model: body.details
                }

                FamilyDeliveryCard {
                    model: body.details
                    onCancelRequested: (rationId, number) => body.page.askCancel(rationId, number)
                    onPrintRequested: (rationId) => body.page.printReceipt(rationId)
                }

                FamilyHandoversSection {
                    model: body.page.handovers
                }
            }

            GridLayout {
                objectName: "familyColumn"
                columns: 1
                rowSpacing: AppStyle.padding
                Layout.row: body.wide ? 0 : 1
                Layout.column: 0
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                Layout.preferredWidth: 1

                Card {
                    objectName: "debtCard"
                    Layout.row: body.wide ? 1 : 0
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
                                text: body.details.debtAmountText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                horizontalAlignment: TextInput.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: "المبلغ المتبقي"
                                onTextEdited: body.details.debtAmountText = text
                            }
                        }
                        Label {
                            objectName: "debtError"
                            visible: body.details.debtError !== ""
                            text: body.details.debtError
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
                            text: body.details.debtNotes
                            wrapMode: TextEdit.Wrap
                            horizontalAlignment: TextEdit.AlignLeft
                            Layout.fillWidth: true
                            Layout.preferredHeight: Math.max(implicitHeight, 3 * font.pixelSize * 1.6 + 24)
                            Accessible.name: "ملاحظات (اختياري)"
                            onTextChanged: {
                                if (text !== body.details.debtNotes)
                                    body.details.debtNotes = text
                            }
                        }
                        FilledButton {
                            objectName: "debtSaveButton"
                            text: body.details.isSavingDebt ? "جاري الحفظ..." : "حفظ التعديلات"
                            icon.source: body.details.isSavingDebt ? "" : AppStyle.icon("save")
                            enabled: !body.details.isSavingDebt
                            Layout.fillWidth: true
                            Accessible.name: text
                            onClicked: body.details.saveDebt()
                            BusyIndicator {
                                objectName: "debtSaveBusy"
                                visible: body.details.isSavingDebt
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

                DebtBookCard { page: body.page; Layout.row: 2; Layout.fillWidth: true }

                FamilyCollectorsSection {
                    model: body.page.collectors
                    warningColor: body.page.orange
                    Layout.row: 3
                }

                Card {
                    objectName: "infoCard"
                    Layout.row: body.wide ? 0 : 1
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
                            value: body.details.name
                            valueName: "infoName"
                        }
                        InfoRow {
                            iconName: "inventory_box"
                            label: "رقم البطاقة التموينية"
                            value: body.details.cardNumber
                            valueName: "infoCard"
                        }
                        ItemDelegate {
                            id: phoneRow
                            objectName: "phoneRow"
                            background: RowBackground { control: phoneRow }
                            Layout.fillWidth: true
                            padding: 0
                            Accessible.name: "رقم الهاتف " + body.details.phone
                            onClicked: body.details.makePhoneCall()
                            contentItem: InfoRow {
                                iconName: "phone"
                                iconColor: AppStyle.primary
                                label: "رقم الهاتف"
                                value: body.details.phone
                                valueName: "infoPhone"
                            }
                        }
                        InfoRow {
                            iconName: "people"
                            label: "مجموع أفراد الأسرة"
                            value: "" + body.details.persons
                            valueName: "infoPersons"
                        }
                        InfoRow {
                            iconName: "calendar"
                            label: "تاريخ الإضافة"
                            value: body.details.addedOn
                            valueName: "infoAdded"
                        }
                        InfoRow {
                            iconName: body.details.active ? "check_circle" : "pause_circle"
                            iconColor: body.details.active ? body.page.green : body.page.orange
                            label: "حالة المشترك"
                            value: body.details.active ? "فعال" : "معلق"
                            valueName: "infoStatus"
                        }
                        Rectangle {
                            visible: body.details.notes !== ""
                            color: AppStyle.outline
                            implicitHeight: 1
                            Layout.fillWidth: true
                        }
                        InfoRow {
                            visible: body.details.notes !== ""
                            iconName: "edit_note"
                            label: "الملاحظات"
                            value: body.details.notes
                            valueName: "infoNotes"
                        }
                        ChangeHistoryButton { subscriberId: body.details.subscriber.id; heading: "سجل تغييرات العائلة: " + body.details.name }
                    }
                }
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
}
