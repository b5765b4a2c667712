pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The rations the family can still be given, each with its delivery and
// receipt buttons, and the section of those it received in full.
Card {
    id: card
    objectName: "deliveryCard"

    required property SubscriberDetailsViewModel model
    // A completed ration's row was tapped: the screen asks about cancelling.
    signal cancelRequested(string rationId, string number)
    signal printRequested(string rationId)

    readonly property color green: Material.color(Material.Green, Material.Shade400)

    Layout.fillWidth: true

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        Label {
            text: "إجراءات التسليم"
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            text: "حصص جاهزة للتسليم:"
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "noReadyText"
            visible: card.model.readyRations.length === 0
            text: "لا توجد حصص جديدة لتسليمها."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: AppStyle.spacing
            Layout.bottomMargin: AppStyle.spacing
            Accessible.name: text
        }

        Repeater {
            model: card.model.readyRations
            delegate: ItemDelegate {
                id: ready
                required property var modelData
                required property int index
                objectName: "readyRation" + index
                property bool selected: modelData.selected
                property bool printable: modelData.printable
                Layout.fillWidth: true
                padding: 10
                Accessible.name: "حصة رقم: " + modelData.number
                onClicked: card.model.toggleSelection(modelData.id)

                background: Rectangle {
                    radius: 10
                    color: ready.down ? Qt.lighter(AppStyle.surface, 1.2) : AppStyle.surface
                    border.width: ready.selected ? 2 : 0
                    border.color: AppStyle.primary
                }

                contentItem: RowLayout {
                    spacing: AppStyle.spacing
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            objectName: "readyNumber" + ready.index
                            text: "حصة رقم: " + ready.modelData.number
                            font.bold: true
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            text: "تاريخها: \u200E" + ready.modelData.date
                            color: AppStyle.muted
                            font.pixelSize: 13
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                    }
                    ToolButton {
                        objectName: "printReadyButton" + ready.index
                        visible: ready.printable
                        icon.source: AppStyle.icon("print")
                        icon.color: AppStyle.primary
                        ToolTip.text: "طباعة وصل بالمواد المسلمة"
                        ToolTip.visible: hovered
                        Accessible.name: ToolTip.text
                        onClicked: card.printRequested(ready.modelData.id)
                    }
                    Button {
                        objectName: "deliverButton" + ready.index
                        text: "تسليم"
                        icon.source: AppStyle.icon("truck")
                        highlighted: true
                        Accessible.name: text
                        onClicked: card.model.requestDelivery(ready.modelData.id)
                    }
                }
            }
        }

        // The completed section, closed at first.
        ItemDelegate {
            id: completedToggle
            objectName: "completedToggle"
            property bool open: false
            Layout.fillWidth: true
            Layout.topMargin: AppStyle.spacing
            leftPadding: 4
            rightPadding: 4
            Accessible.name: "الحصص المستلمة بالكامل"
            onClicked: open = !open
            contentItem: RowLayout {
                spacing: AppStyle.spacing
                Label {
                    text: "الحصص المستلمة بالكامل"
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                IconImage {
                    source: AppStyle.icon("chevron_left")
                    sourceSize: Qt.size(20, 20)
                    color: AppStyle.muted
                    rotation: completedToggle.open ? -90 : 0
                }
            }
        }

        ColumnLayout {
            objectName: "completedSection"
            visible: completedToggle.open
            spacing: 0
            Layout.fillWidth: true

            Label {
                objectName: "noCompletedText"
                visible: card.model.completedRations.length === 0
                text: "لم يستلم أي حصة بعد."
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.margins: AppStyle.spacing
                Accessible.name: text
            }
            Repeater {
                model: card.model.completedRations
                delegate: ItemDelegate {
                    id: done
                    required property var modelData
                    required property int index
                    objectName: "completedRation" + index
                    Layout.fillWidth: true
                    leftPadding: 4
                    rightPadding: 4
                    Accessible.name: "حصة رقم: " + modelData.number
                    onClicked: card.cancelRequested(modelData.id, modelData.number)
                    contentItem: RowLayout {
                        spacing: AppStyle.spacing
                        IconImage {
                            source: AppStyle.icon("check_circle")
                            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                            color: card.green
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label {
                                objectName: "completedNumber" + done.index
                                text: "حصة رقم: " + done.modelData.number
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label {
                                text: "تاريخها: \u200E" + done.modelData.date
                                color: AppStyle.muted
                                font.pixelSize: 13
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                        }
                        ToolButton {
                            objectName: "printCompletedButton" + done.index
                            icon.source: AppStyle.icon("print")
                            icon.color: AppStyle.primary
                            ToolTip.text: "طباعة وصل التسليم"
                            ToolTip.visible: hovered
                            Accessible.name: ToolTip.text
                            onClicked: card.printRequested(done.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
