pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The receipt printer, chosen once: receipts then go to it with no dialog,
// and, when asked, print by themselves after each delivery.
Page {
    id: root
    objectName: "ReceiptPrinterScreen"

    title: "طابعة الوصولات"

    ReceiptPrinterViewModel {
        id: printers
        objectName: "receiptPrinterModel"
        services: Services
        messageBar: MessageBar
        settings: AppSettings
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "refreshPrintersButton"
                icon.source: AppStyle.icon("refresh")
                ToolTip.text: "تحديث قائمة الطابعات"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: printers.refresh()
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * AppStyle.padding
        clip: true

        ColumnLayout {
            id: column
            y: AppStyle.padding
            width: Math.min(parent.width - 2 * AppStyle.padding, 640)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: AppStyle.padding

            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: AppStyle.spacing
                    Label {
                        text: "الطابعة التي تطبع عليها الوصولات (ورق 80 ملم)"
                        font.pixelSize: 17
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        text: "عند اختيار طابعة يُرسل الوصل إليها مباشرة دون نافذة الطباعة."
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    RadioButton {
                        objectName: "noPrinterChoice"
                        text: "بدون طابعة (نافذة الطباعة في كل مرة)"
                        checked: printers.printer === ""
                        Accessible.name: text
                        Layout.fillWidth: true
                        onClicked: printers.choose("")
                    }
                    Repeater {
                        model: printers.printers
                        delegate: RadioButton {
                            id: choice
                            required property string modelData
                            required property int index
                            objectName: "printerChoice" + index
                            text: choice.modelData
                            checked: printers.printer === choice.modelData
                            Accessible.name: text
                            Layout.fillWidth: true
                            onClicked: printers.choose(choice.modelData)
                        }
                    }
                    Label {
                        objectName: "noPrintersNote"
                        visible: printers.printers.length === 0
                        text: "لا توجد طابعات معرّفة في نظام الطباعة."
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        objectName: "printerMissingNote"
                        visible: printers.printerMissing
                        text: "الطابعة المختارة غير متاحة الآن في نظام الطباعة."
                        color: AppStyle.warning
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
            }

            Card {
                Layout.fillWidth: true
                Switch {
                    objectName: "printAfterDeliverySwitch"
                    width: parent.width
                    text: "طباعة الوصل تلقائياً بعد كل تسليم"
                    checked: printers.printAfterDelivery
                    enabled: printers.printer !== ""
                    Accessible.name: text
                    onToggled: printers.setPrintAfterDelivery(checked)
                }
            }
        }
    }
}
