import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// One family of the list: the persons badge coloured by the family's state,
// the name (struck through when suspended), the card number, and the pause
// mark of a suspended family. On a wide window (`wide`) the persons, phone,
// debt and the latest ration's state follow as columns (SubscriberColumnsStyle).
ListRow {
    id: row

    required property int index
    required property string name
    required property string cardNumber
    required property int persons
    required property bool suspended
    required property bool inDebt
    required property string phone
    required property real debt
    // Set by the list.
    property bool wide: false
    // SubscribersViewModel.RationState; -1 unknown.
    property int rationState: -1
    // Rations before the latest one that still owe the family; 0: none.
    property int arrears: 0
    signal tapped(int row)

    objectName: "familyRow" + index
    padding: AppStyle.spacing
    leftPadding: AppStyle.padding
    rightPadding: AppStyle.padding
    Accessible.name: name
    onClicked: tapped(index)

    contentItem: RowLayout {
        spacing: AppStyle.padding

        Rectangle {
            objectName: "personsBadge"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: row.suspended ? Material.color(Material.Amber, Material.Shade800)
                 : row.inDebt ? Material.color(Material.Red, Material.Shade300)
                 : "#00504A"
            Label {
                anchors.centerIn: parent
                text: row.persons
                color: "white"
                font.bold: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "familyName"
                text: row.name
                color: row.suspended ? "grey" : AppStyle.foreground
                font.italic: row.suspended
                font.strikeout: row.suspended
                font.pixelSize: 16
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                Label {
                    text: "رقم البطاقة: " + row.cardNumber
                    color: AppStyle.muted
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "arrearsMark"
                    visible: row.arrears > 0
                    text: "متأخرات"
                    color: AppStyle.warning
                    font.bold: true
                    Accessible.name: "متأخرات: " + row.arrears
                }
            }
        }

        Label {
            objectName: "personsColumn"
            visible: row.wide
            text: row.persons
            horizontalAlignment: Text.AlignHCenter
            Layout.preferredWidth: SubscriberColumnsStyle.persons
        }
        Label {
            objectName: "phoneColumn"
            visible: row.wide
            // A left-to-right mark first: a number reads left to right.
            text: "\u200E" + row.phone
            color: AppStyle.muted
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Layout.preferredWidth: SubscriberColumnsStyle.phone
        }
        Label {
            objectName: "debtColumn"
            visible: row.wide
            text: row.debt > 0 ? SubscriberColumnsStyle.debtText(row.debt) : "—"
            color: row.debt > 0 ? Material.color(Material.Red, Material.Shade300) : AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.preferredWidth: SubscriberColumnsStyle.debt
        }
        Label {
            objectName: "stateColumn"
            visible: row.wide
            text: SubscriberColumnsStyle.stateText(row.rationState)
            color: row.rationState === 2 ? Material.color(Material.Green, Material.Shade300)
                 : row.rationState === 1 ? AppStyle.warning
                 : AppStyle.muted
            font.bold: row.rationState === 2
            horizontalAlignment: Text.AlignLeft
            Layout.preferredWidth: SubscriberColumnsStyle.state
        }

        // The pause mark's place stays in a table, so the columns line up.
        Item {
            visible: row.suspended || row.wide
            implicitWidth: AppStyle.iconSize
            implicitHeight: AppStyle.iconSize
            IconImage {
                objectName: "suspendedMark"
                anchors.fill: parent
                visible: row.suspended
                source: AppStyle.icon("pause_circle")
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: AppStyle.warning
                HoverHandler { id: markHover }
                ToolTip.text: "مشترك معلق"
                ToolTip.visible: markHover.hovered
            }
        }
    }
}
