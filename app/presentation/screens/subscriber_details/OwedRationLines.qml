import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// One ration still owed: its number and month, then each material with the
// quantity owed at the end.
ColumnLayout {
    id: lines
    required property var modelData
    required property int index
    spacing: 2

    Label {
        text: "حصة رقم: " + lines.modelData.number + "  (" + lines.modelData.month + ")"
        font.bold: true
        color: AppStyle.primary
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Layout.topMargin: lines.index > 0 ? AppStyle.spacing : 0
        Accessible.name: text
    }
    Repeater {
        model: lines.modelData.lines
        delegate: RowLayout {
            id: line
            required property var modelData
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            Label {
                text: line.modelData.name
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                text: line.modelData.amount
                font.bold: true
                Accessible.name: text
            }
        }
    }
}
