import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The home tab: the figures of the latest ration held by DashboardProvider,
// and the entries to the materials and the agent's profile. It shows what the
// provider holds and reloads it only when asked (the refresh button or F5).
Page {
    id: root
    objectName: "HomeScreen"
    title: "لوحة التحكم الرئيسية"

    readonly property var ration: DashboardProvider.latestRation
    readonly property var stats: DashboardProvider.itemStats
    readonly property string statsTitle: ration === undefined || ration === null
                                         ? "الإحصائيات العامة"
                                         : "متابعة توزيع الحصة رقم " + ration.rationNumber

    // The cells of the table, row after row: the material's name, then its
    // received, due, handed-out and remaining quantities.
    readonly property var cells: {
        const out = []
        for (let i = 0; i < stats.length; ++i) {
            const s = stats[i]
            out.push({ number: "", unit: s.name, bold: false, numeric: false })
            out.push({ number: DashboardProvider.receivedText(s.receivedQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.requiredQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.distributedQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.receivedQuantity - s.distributedQuantity), unit: s.unit, bold: true, numeric: true })
        }
        return out
    }

    function refresh() {
        DashboardProvider.refresh()
    }

    Shortcut {
        sequences: ["F5"]
        enabled: root.visible
        onActivated: root.refresh()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Accessible.name: text
            }
            ToolButton {
                objectName: "refreshButton"
                text: "تحديث"
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: root.refresh()
            }
        }
    }

    // A filled button: its surface drawn here, since the software renderer
    // draws no Material elevation.
    component HomeButton: Button {
        id: homeButton
        Material.foreground: "#FFFFFF"
        background: Rectangle {
            implicitWidth: 120
            implicitHeight: 40
            radius: 20
            color: homeButton.down ? Qt.darker(AppStyle.seed, 1.3) : AppStyle.seed
        }
    }

    // One figure: icon, label with its colon, and at the row's far end the value.
    component CountRow: RowLayout {
        id: countRow
        required property string label
        required property string value
        property string iconName: "people"

        spacing: AppStyle.spacing
        Layout.fillWidth: true

        Image {
            source: AppStyle.icon(countRow.iconName)
            sourceSize.width: AppStyle.iconSize
            sourceSize.height: AppStyle.iconSize
            Layout.preferredWidth: AppStyle.iconSize
            Layout.preferredHeight: AppStyle.iconSize
        }
        Label {
            text: countRow.label + ":"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: countRow.objectName + "Value"
            text: countRow.value
            font.bold: true
            Accessible.name: text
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

    BusyBody {
        objectName: "homeBody"
        anchors.fill: parent
        busy: DashboardProvider.isLoading

        // The content exists only once the figures are there, so nothing can
        // find or press a control of the hidden body meanwhile.
        Loader {
            anchors.fill: parent
            active: !DashboardProvider.isLoading
            sourceComponent: bodyContent
        }
    }

    Component {
        id: bodyContent

        Flickable {
            id: flick
            objectName: "homeScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.implicitHeight + 2 * AppStyle.padding
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: content
                x: AppStyle.spacing
                y: AppStyle.padding
                width: flick.width - 2 * AppStyle.spacing
                spacing: AppStyle.padding

                Card {
                    objectName: "statsCard"
                    Layout.fillWidth: true

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: AppStyle.spacing + 4

                        Label {
                            objectName: "statsTitle"
                            text: root.statsTitle
                            font.pixelSize: 18
                            font.bold: true
                            color: AppStyle.primary
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }

                        CountRow {
                            objectName: "familiesCount"
                            label: "عدد العوائل الكلي"
                            value: DashboardProvider.totalFamilies + " عائلة"
                        }
                        CountRow {
                            objectName: "personsCount"
                            label: "إجمالي عدد الأفراد"
                            value: DashboardProvider.totalPersons + " فرداً"
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: AppStyle.outline
                        }

                        Label {
                            objectName: "statsEmpty"
                            visible: root.stats.length === 0
                            text: "لا توجد بيانات لعرضها. قم بتسجيل حصة جديدة أولاً."
                            color: AppStyle.muted
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                            Accessible.name: text
                        }

                        GridLayout {
                            objectName: "statsTable"
                            visible: root.stats.length > 0
                            columns: 5
                            columnSpacing: AppStyle.spacing
                            rowSpacing: AppStyle.spacing
                            Layout.fillWidth: true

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
                                model: root.cells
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
                        }
                    }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: AppStyle.padding

                    HomeButton {
                        objectName: "openItemsButton"
                        text: "سجل المواد"
                        Accessible.name: text
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../items/ItemsScreen.qml"), {}, null)
                    }
                    HomeButton {
                        objectName: "openProfileButton"
                        text: "تعديل ملفي"
                        Accessible.name: text
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../profile/ProfileScreen.qml"), {}, null)
                    }
                }
            }
        }
    }
}
