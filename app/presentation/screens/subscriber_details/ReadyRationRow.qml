pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// A ration the family can still be given: a tap shows its quantities; its
// receipt once something of it was handed over; "تسليم".
ItemDelegate {
    id: ready

    // The card that owns the row: its page's view-model and its signals.
    property FamilyDeliveryCard card
    property var modelData: ({})
    property int index: -1

    objectName: "readyRation" + index
    // Bound to the selection itself: a tap repaints one border
    // instead of making the list again.
    property bool selected: ready.card.model.selectedRationId === modelData.id
    property bool printable: modelData.printable
    // A closed ration offers no delivery (its backend refuses one).
    property bool closed: !!modelData.closed
    padding: 10
    Accessible.name: "حصة رقم: " + modelData.number + (closed ? "، مغلقة" : "")
    onClicked: ready.card.model.toggleSelection(modelData.id)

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
                objectName: "readyClosed" + ready.index
                visible: ready.closed
                text: "مغلقة: لا تسليم حتى يُعاد فتحها"
                color: AppStyle.warning
                font.pixelSize: 13
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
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
            onClicked: ready.card.printRequested(ready.modelData.id)
        }
        FilledButton {
            objectName: "deliverButton" + ready.index
            visible: !ready.closed
            text: "تسليم"
            icon.source: AppStyle.icon("truck")
            Accessible.name: text
            onClicked: ready.card.model.requestDelivery(ready.modelData.id)
        }
    }
}
