pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The ration's stock: per material what came, what is due, what went out,
// what the adjustments add or take, what is left in store and what goes
// back; then the adjustments, each changed or removed from its line; and the
// stock report.
Card {
    id: stockCard
    objectName: "stockCard"

    required property RationDetailsViewModel details
    required property StockReportPrinter report
    // Opens the adjustment form for `line` (null: a new one).
    signal adjustmentAsked(var line)

    Layout.fillWidth: true

    // A label, then its number (left to right on its own, so that a minus
    // stays before its digits) and its unit.
    component Figure: RowLayout {
        id: figure
        required property string label
        required property string amount
        required property string unit
        property bool strong: false
        property color colour: AppStyle.foreground
        Layout.fillWidth: true
        spacing: 4
        Label {
            text: figure.label
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: figure.label + " " + figure.amount + " " + figure.unit
        }
        Label {
            objectName: figure.objectName + "Amount"
            text: "\u200E" + figure.amount
            font.bold: figure.strong
            color: figure.colour
        }
        Label {
            visible: figure.unit !== ""
            text: figure.unit
            font.bold: figure.strong
            color: figure.colour
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing
        Label {
            text: "المخزون"
            color: AppStyle.primary
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "stockFailure"
            visible: stockCard.details.stockFailure !== ""
            text: "تعذّرت قراءة المخزون: " + stockCard.details.stockFailure
            color: AppStyle.failure
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Repeater {
            model: stockCard.details.stockLines
            delegate: ColumnLayout {
                id: material
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "stockName" + material.index
                    text: material.modelData.name
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.topMargin: AppStyle.spacing
                    Accessible.name: text
                }
                Figure { objectName: "stockReceived" + material.index; label: "المستلم"; amount: material.modelData.received; unit: material.modelData.unit }
                Figure { objectName: "stockDue" + material.index; label: "المستحق"; amount: material.modelData.due; unit: material.modelData.unit }
                Figure { objectName: "stockHandedOut" + material.index; label: "الموزع"; amount: material.modelData.handedOut; unit: material.modelData.unit }
                Figure { objectName: "stockAdjusted" + material.index; label: "التسويات"; amount: material.modelData.adjusted; unit: material.modelData.unit }
                Figure {
                    objectName: "stockLeft" + material.index
                    label: "المتبقي في المخزن"
                    amount: material.modelData.left
                    unit: material.modelData.unit
                    strong: true
                }
                Figure { objectName: "stockSurplus" + material.index; label: "الفائض للإرجاع"; amount: material.modelData.surplus; unit: material.modelData.unit }
                Label {
                    objectName: "stockArrivalNote" + material.index
                    visible: material.modelData.arrivalNote !== ""
                    text: "ملاحظة الاستلام: " + material.modelData.arrivalNote
                    color: AppStyle.warning
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
            }
        }

        Label {
            text: "التسويات"
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.topMargin: AppStyle.spacing
            Accessible.name: text
        }
        Label {
            objectName: "noAdjustments"
            visible: stockCard.details.adjustmentLines.length === 0
            text: "لا توجد تسويات على هذه الحصة."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Repeater {
            model: stockCard.details.adjustmentLines
            delegate: RowLayout {
                id: adjustment
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: AppStyle.spacing
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        objectName: "adjustmentLine" + adjustment.index
                        text: adjustment.modelData.name + " — " + adjustment.modelData.reason
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text + " " + adjustment.modelData.amount + " " + adjustment.modelData.unit
                    }
                    Label {
                        text: adjustment.modelData.date
                              + (adjustment.modelData.note !== "" ? "  " + adjustment.modelData.note : "")
                        color: AppStyle.muted
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                }
                Label {
                    objectName: "adjustmentAmount" + adjustment.index
                    text: "\u200E" + adjustment.modelData.amount
                    font.bold: true
                    color: adjustment.modelData.loss ? AppStyle.failure : AppStyle.primary
                }
                Label {
                    visible: text !== ""
                    text: adjustment.modelData.unit
                    font.bold: true
                    color: adjustment.modelData.loss ? AppStyle.failure : AppStyle.primary
                }
                ToolButton {
                    objectName: "editAdjustment" + adjustment.index
                    icon.source: AppStyle.icon("edit_note")
                    enabled: !stockCard.details.adjustmentSaving
                    ToolTip.text: "تعديل التسوية"
                    ToolTip.visible: hovered
                    Accessible.name: ToolTip.text
                    onClicked: stockCard.adjustmentAsked(adjustment.modelData)
                }
                ToolButton {
                    objectName: "removeAdjustment" + adjustment.index
                    icon.source: AppStyle.icon("delete_forever")
                    enabled: !stockCard.details.adjustmentSaving
                    ToolTip.text: "حذف التسوية"
                    ToolTip.visible: hovered
                    Accessible.name: ToolTip.text
                    onClicked: stockCard.details.removeAdjustment(adjustment.modelData.id)
                }
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: AppStyle.spacing
            Button {
                objectName: "addAdjustmentButton"
                text: "إضافة تسوية"
                enabled: stockCard.details.materialsRead && !stockCard.details.adjustmentSaving
                Accessible.name: text
                onClicked: stockCard.adjustmentAsked(null)
            }
            Button {
                objectName: "printStockButton"
                text: "طباعة تقرير المخزون"
                flat: true
                enabled: !stockCard.report.working
                Accessible.name: text
                onClicked: stockCard.report.printReport()
            }
            Button {
                objectName: "saveStockPdfButton"
                text: "حفظ التقرير في ملف"
                flat: true
                enabled: !stockCard.report.working
                Accessible.name: text
                onClicked: stockCard.report.askSavePdf()
            }
            Button {
                objectName: "exportStockButton"
                text: "تصدير التقرير إلى جدول"
                flat: true
                enabled: !stockCard.report.working
                Accessible.name: text
                onClicked: stockCard.report.askExport()
            }
        }
    }
}
