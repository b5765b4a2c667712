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

        // Each row is made a piece at a time between frames: a family with
        // years of rations would otherwise hold the window still while the
        // whole list is made at once.
        Repeater {
            model: card.model.readyRations
            delegate: Loader {
                id: readySlot
                required property var modelData
                required property int index
                asynchronous: true
                Layout.fillWidth: true
                Component.onCompleted: setSource(Qt.resolvedUrl("ReadyRationRow.qml"),
                                                 { card: card, modelData: modelData, index: index })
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
            background: RowBackground { control: completedToggle }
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
            // Made only while the section is open, a piece at a time.
            Repeater {
                model: completedToggle.open ? card.model.completedRations : []
                delegate: Loader {
                    id: doneSlot
                    required property var modelData
                    required property int index
                    asynchronous: true
                    Layout.fillWidth: true
                    Component.onCompleted: setSource(Qt.resolvedUrl("CompletedRationRow.qml"),
                                                     { card: card, modelData: modelData, index: index })
                }
            }
        }
    }
}
