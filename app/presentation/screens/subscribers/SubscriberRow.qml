import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// One family of the list: the persons badge coloured by the family's state,
// the name (struck through when suspended), the card number, and the pause
// mark of a suspended family.
ListRow {
    id: row

    required property int index
    required property string name
    required property string cardNumber
    required property int persons
    required property bool suspended
    required property bool inDebt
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
            Label {
                text: "رقم البطاقة: " + row.cardNumber
                color: AppStyle.muted
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
        }

        IconImage {
            objectName: "suspendedMark"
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
