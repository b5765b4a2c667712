pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// Closing the ration: its stock as the details reckon it, then the agent's
// confirmation. A closed ration takes no delivery, correction or deletion
// until it is reopened.
Dialog {
    id: closeDialog

    required property RationDetailsViewModel details

    objectName: "closeRationDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 520)
    modal: true
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    header: RowLayout {
        spacing: AppStyle.spacing
        IconImage {
            source: AppStyle.icon("lock")
            sourceSize.width: AppStyle.iconSize
            sourceSize.height: AppStyle.iconSize
            color: AppStyle.warning
            Layout.leftMargin: 24
            Layout.topMargin: 20
        }
        Label {
            objectName: "closeRationTitle"
            text: "إغلاق الحصة رقم " + closeDialog.details.rationNumber
            font.pixelSize: 19
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.rightMargin: 24
            Accessible.name: text
        }
    }

    property var lines: []

    function openSummary() {
        lines = closeDialog.details.closingSummary()
        open()
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing
        Label {
            text: "رصيد الحصة عند إغلاقها:"
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        GridLayout {
            objectName: "closingSummary"
            columns: 6
            columnSpacing: AppStyle.spacing * 2
            rowSpacing: AppStyle.spacing / 2
            Layout.fillWidth: true
            Repeater {
                model: ["المادة", "المستلم", "المستحق", "الموزع", "التسويات", "المتبقي"]
                delegate: Label {
                    required property string modelData
                    text: modelData
                    color: AppStyle.muted
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
            }
            Repeater {
                model: closeDialog.lines.length * 6
                delegate: Label {
                    required property int index
                    readonly property var entry: closeDialog.lines[Math.floor(index / 6)]
                    readonly property string key: ["name", "received", "due", "handedOut", "adjusted", "left"][index % 6]
                    objectName: "summary_" + Math.floor(index / 6) + "_" + key
                    text: entry[key]
                    font.bold: index % 6 === 5
                    color: index % 6 === 5 ? AppStyle.primary : AppStyle.foreground
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
            }
        }
        Label {
            visible: closeDialog.lines.length === 0
            text: "لا توجد بيانات كميات لهذه الحصة."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        Label {
            text: "بعد الإغلاق لا يُقبل تسليم ولا تراجع ولا إلغاء ولا تعديل ولا حذف لهذه الحصة حتى يُعاد فتحها مع ذكر السبب."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelCloseButton"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: closeDialog.close()
        }
        Button {
            objectName: "confirmCloseButton"
            text: "إغلاق الحصة"
            flat: true
            Accessible.name: text
            onClicked: {
                closeDialog.close()
                closeDialog.details.closeRation()
            }
        }
    }
}
