pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// A ration the family received in full: a tap asks about cancelling it; its
// receipt.
ItemDelegate {
    id: done

    // The card that owns the row: its page's view-model and its signals.
    property FamilyDeliveryCard card
    property var modelData: ({})
    property int index: -1

    objectName: "completedRation" + index
    leftPadding: 4
    rightPadding: 4
    Accessible.name: "حصة رقم: " + modelData.number
    onClicked: done.card.cancelRequested(modelData.id, modelData.number)
    background: RowBackground { control: done }
    contentItem: RowLayout {
        spacing: AppStyle.spacing
        IconImage {
            source: AppStyle.icon("check_circle")
            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
            color: done.card.green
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
            onClicked: done.card.printRequested(done.modelData.id)
        }
    }
}
