import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The figures of the latest ration: a header row, then per material its name
// and its received, due, handed-out and remaining quantities.
GridLayout {
    id: table
    objectName: "statsTable"

    // Each {number, unit, bold, numeric}, row after row (HomeViewModel.figureCells).
    required property var cells

    columns: 5
    columnSpacing: AppStyle.spacing
    rowSpacing: AppStyle.spacing

    Repeater {
        model: ["المادة", "المستلم", "المستحق", "الموزع", "المتبقي"]
        Cell {
            required property string modelData
            required property int index
            objectName: "statsHeader" + index
            unit: modelData
            header: true
            Layout.fillWidth: index === 0
            Layout.alignment: index === 0 ? Qt.AlignLeft : Qt.AlignRight
        }
    }
    Repeater {
        model: table.cells
        Cell {
            required property var modelData
            required property int index
            objectName: "statsCell" + Math.floor(index / 5) + "_" + (index % 5)
            number: modelData.number
            unit: modelData.unit
            bold: modelData.bold
            Layout.fillWidth: !modelData.numeric
            Layout.alignment: (modelData.numeric ? Qt.AlignRight : Qt.AlignLeft) | Qt.AlignVCenter
        }
    }

    // One cell of the table: a number (left to right, so a minus stays before
    // its digits) followed by a blank and its unit; `text` is the whole cell.
    component Cell: Row {
        id: cell
        property string number
        property string unit
        property bool bold: false
        property bool header: false
        readonly property string text: number === "" ? unit : number + " " + unit

        spacing: 4
        Accessible.role: Accessible.Cell
        Accessible.name: text

        Label {
            visible: cell.number !== ""
            // A left-to-right mark first: the number reads left to right.
            text: "\u200E" + cell.number
            font.bold: cell.bold
            font.pixelSize: 13
        }
        Label {
            text: cell.unit
            font.bold: cell.bold || cell.header
            font.pixelSize: 13
            color: cell.header ? AppStyle.muted : AppStyle.foreground
        }
    }
}
