pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// A card with a title and its lines, or its empty text.
Card {
    id: qcard
    required property string heading
    required property color headingColor
    required property string iconName
    required property color iconColor
    required property color amountColor
    required property var lines
    required property string emptyText

    Layout.fillWidth: true

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing
        Label {
            text: qcard.heading
            color: qcard.headingColor
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: qcard.objectName + "Empty"
            visible: qcard.lines.length === 0
            text: qcard.emptyText
            color: AppStyle.muted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Repeater {
            model: qcard.lines
            delegate: RowLayout {
                id: qline
                required property var modelData
                required property int index
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                IconImage {
                    source: AppStyle.icon(qcard.iconName)
                    sourceSize: Qt.size(22, 22)
                    color: qcard.iconColor
                }
                Label {
                    objectName: qcard.objectName + "Name" + qline.index
                    text: qline.modelData.name
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    objectName: qcard.objectName + "Amount" + qline.index
                    // A right-to-left mark keeps the line right to left, then a
                    // left-to-right mark: a negative remainder keeps its
                    // minus sign before its digits in this right-to-left line.
                    text: "\u200F\u200E" + qline.modelData.amount
                    color: qcard.amountColor
                    font.bold: true
                    Accessible.name: qline.modelData.amount
                }
            }
        }
    }
}
