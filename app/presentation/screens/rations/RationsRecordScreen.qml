pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The rations the agent has recorded, newest created first. A card opens the
// ration's details; a ration deleted there leaves the list, which loads again.
// Each card also prints its ration's stock report.
Page {
    id: root
    objectName: "RationsRecordScreen"
    title: "سجل الحصص المستلمة"

    RationsRecordViewModel {
        id: record
        services: Services
        messageBar: MessageBar
    }

    Component.onCompleted: record.load()

    StockReportPrinter {
        id: stockReport
        objectName: "listStockReport"
        services: Services
        messageBar: MessageBar
    }

    function openDetails(index: int) {
        AppNavigator.push(Qt.resolvedUrl("RationDetailsScreen.qml"), { ration: record.rationAt(index) },
                          function (result) {
                              if (result === true)
                                  record.load()
                          })
    }

    header: ScreenHeader {
        screen: root
        title: root.title
        titleObjectName: "recordTitle"
    }

    BusyBody {
        anchors.fill: parent
        busy: record.loading

        Label {
            objectName: "recordError"
            anchors.centerIn: parent
            width: parent.width - 2 * AppStyle.padding
            visible: record.error !== ""
            text: record.error
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }

        Label {
            objectName: "recordEmpty"
            anchors.centerIn: parent
            width: parent.width - 2 * AppStyle.padding
            visible: record.error === "" && record.rations.length === 0
            text: "لم يتم تسجيل أي حصص بعد."
            color: "grey"
            font.pixelSize: 16
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }

        ListView {
            id: list
            objectName: "rationsList"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.margins: AppStyle.spacing
            width: Math.min(parent.width - 2 * AppStyle.spacing, AppStyle.contentWidth)
            visible: record.error === "" && record.rations.length > 0
            spacing: AppStyle.spacing
            clip: true
            model: record.rations

            delegate: Card {
                id: card
                required property var modelData
                required property int index

                objectName: "rationCard" + index
                width: ListView.view.width
                padding: AppStyle.spacing
                Accessible.role: Accessible.Button
                Accessible.name: "حصة رقم: " + modelData.rationNumber + (modelData.closed ? "، مغلقة" : "")
                Accessible.onPressAction: root.openDetails(card.index)

                TapHandler {
                    onTapped: root.openDetails(card.index)
                }

                RowLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing * 1.5

                    Rectangle {
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 22
                        color: AppStyle.primary
                        Label {
                            anchors.centerIn: parent
                            width: parent.width - 6
                            text: card.modelData.rationNumber
                            color: AppStyle.background
                            font.bold: true
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 9
                            font.pixelSize: 16
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "rationTitle"
                            text: "حصة رقم: " + card.modelData.rationNumber
                            font.bold: true
                            font.pixelSize: 16
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Label {
                            objectName: "rationClosed"
                            visible: card.modelData.closed
                            text: "مغلقة"
                            color: AppStyle.warning
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Label {
                            objectName: "rationDate"
                            text: "تاريخ الاستلام: " + card.modelData.dateText
                            color: AppStyle.muted
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        // Two rations of one number: when each was recorded
                        // tells the copy from the batch.
                        Label {
                            objectName: "rationRecorded"
                            visible: card.modelData.recordedText !== ""
                            text: card.modelData.recordedText
                            color: AppStyle.warning
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                    }
                    ToolButton {
                        objectName: "stockReportButton"
                        icon.source: AppStyle.icon("print")
                        enabled: !stockReport.working
                        ToolTip.text: "طباعة تقرير المخزون"
                        ToolTip.visible: hovered
                        Accessible.name: ToolTip.text
                        Layout.alignment: Qt.AlignVCenter
                        onClicked: {
                            stockReport.ration = record.rationAt(card.index)
                            stockReport.printReport()
                        }
                    }
                    IconImage {
                        source: AppStyle.icon("arrow_left")
                        sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                        color: AppStyle.muted
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
            }
        }
    }
}
