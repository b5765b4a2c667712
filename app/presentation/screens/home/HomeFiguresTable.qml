import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The figures of the latest ration: a header row, then per material its name
// and its received, due, handed-out and adjusted quantities and what is left
// in store.
GridLayout {
    id: table
    objectName: "statsTable"

    // Each {number, unit, bold, numeric, shortfall}, row after row (HomeViewModel.figureCells).
    required property var cells
    // Some material was received short of what is due (its cell is marked).
    readonly property bool anyShortfall: {
        for (let i = 0; i < cells.length; ++i)
            if (cells[i].shortfall)
                return true
        return false
    }

    columns: 6
    columnSpacing: AppStyle.spacing
    rowSpacing: AppStyle.spacing

    Repeater {
        model: ["المادة", "المستلم", "المستحق", "الموزع", "التسويات", "المتبقي"]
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
    // By count: the figures reloaded by a change feed replace the list, and
    // the cells stay, only their texts change (a list model would make all
    // of them again on each reload).
    Repeater {
        model: table.cells.length
        Cell {
            required property int index
            // Qt 6.4's linter cannot follow the table's id into a delegate.
            readonly property var figure: table.cells[index] ?? {} // qmllint disable unqualified
            objectName: "statsCell" + Math.floor(index / 6) + "_" + (index % 6)
            number: figure.number ?? ""
            unit: figure.unit ?? ""
            bold: figure.bold === true
            shortfall: figure.shortfall === true
            Layout.fillWidth: figure.numeric !== true
            Layout.alignment: (figure.numeric === true ? Qt.AlignRight : Qt.AlignLeft) | Qt.AlignVCenter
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
        property bool shortfall: false
        readonly property string text: number === "" ? unit : number + " " + unit

        spacing: 4
        Accessible.role: Accessible.Cell
        Accessible.name: shortfall ? text + "، أقل من المستحق" : text

        IconImage {
            objectName: cell.objectName + "Short"
            visible: cell.shortfall
            source: AppStyle.icon("warning")
            sourceSize.width: 14
            sourceSize.height: 14
            color: AppStyle.warning
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            visible: cell.number !== ""
            // A left-to-right mark first: the number reads left to right.
            text: "\u200E" + cell.number
            font.bold: cell.bold
            color: cell.shortfall ? AppStyle.warning : AppStyle.foreground
            font.pixelSize: 13
        }
        Label {
            text: cell.unit
            font.bold: cell.bold || cell.header
            font.pixelSize: 13
            color: cell.header ? AppStyle.muted : cell.shortfall ? AppStyle.warning : AppStyle.foreground
        }
    }
}
