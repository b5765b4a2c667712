pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// "المديونون": the families who owe, the largest debt first, with what they
// owe together. A tap opens the family's page; each row sends a reminder;
// the title bar exports the list to a spreadsheet.
Page {
    id: root
    objectName: "DebtorsScreen"

    title: "المديونون"

    DebtorsViewModel {
        id: vm
        objectName: "debtorsModel"
        services: Services
        messageBar: MessageBar
    }

    FamilyNoticeSender {
        id: reminder
        services: Services
        messageBar: MessageBar
        settings: AppSettings
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                icon.color: AppStyle.foreground
                Accessible.name: "رجوع"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "exportButton"
                icon.source: AppStyle.icon("download")
                icon.color: AppStyle.foreground
                enabled: vm.count > 0
                Accessible.name: "تصدير القائمة"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.askExport()
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: AppStyle.icon("refresh")
                icon.color: AppStyle.foreground
                enabled: !vm.busy
                Accessible.name: "تحديث"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.load()
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: vm.load()
    }

    BusyBody {
        anchors.fill: parent
        busy: vm.busy && !vm.loaded

        ColumnLayout {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, AppStyle.contentWidth)
            spacing: AppStyle.spacing

            Card {
                objectName: "debtorsTotal"
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.padding
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                RowLayout {
                    width: parent.width
                    spacing: AppStyle.spacing
                    Label {
                        text: "عدد العوائل المديونة: " + vm.count
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        objectName: "debtorsTotalText"
                        text: "المجموع: " + vm.totalText
                        font.bold: true
                        font.pixelSize: 17
                        color: AppStyle.warning
                        Accessible.name: text
                    }
                }
            }

            Label {
                objectName: "debtorsEmpty"
                visible: vm.loaded && vm.count === 0
                text: "لا توجد عوائل عليها ديون."
                color: AppStyle.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: 32
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "debtorsList"
                clip: true
                spacing: AppStyle.spacing
                model: vm.rows
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "debtorRow"
                    width: ListView.view.width
                    padding: 12
                    background: RowBackground { control: row }
                    Accessible.name: row.modelData.name + " " + row.modelData.amountText
                    onClicked: AppNavigator.push(
                                   Qt.resolvedUrl("../subscriber_details/SubscriberDetailsScreen.qml"),
                                   { subscriber: row.modelData.subscriber }, null)
                    contentItem: RowLayout {
                        spacing: AppStyle.spacing
                        Label {
                            text: (row.index + 1) + "."
                            color: AppStyle.muted
                        }
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Label {
                                text: row.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label {
                                text: "رقم البطاقة: " + row.modelData.card
                                color: AppStyle.muted
                                font.pixelSize: 12
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                        }
                        Label {
                            objectName: "debtorAmount"
                            text: row.modelData.amountText
                            font.bold: true
                            color: AppStyle.warning
                        }
                        ToolButton {
                            objectName: "debtorReminder"
                            icon.source: AppStyle.icon("phone")
                            enabled: !reminder.busy
                            Accessible.name: "تذكير بالدين"
                            ToolTip.text: Accessible.name
                            ToolTip.visible: hovered
                            onClicked: reminder.send(row.modelData.subscriber, FamilyNoticeSender.DebtReminder)
                        }
                    }
                }
            }
        }
    }
}
