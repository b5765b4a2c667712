pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The archive tab: choose a month, then one of its rations, and see every
// family of that ration with whether and when it received it; a tap on a
// family shows what it was entitled to. It changes nothing.
Page {
    id: root
    objectName: "HistoryScreen"
    title: "سجل التوزيع"

    HistoryViewModel {
        id: vm
        services: Services
        messageBar: MessageBar
        onDetailsRequested: (details) => {
            detailsDialog.details = details
            detailsDialog.open()
        }
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppStyle.padding
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "exportButton"
                icon.source: AppStyle.icon("outbox")
                enabled: !vm.loading
                ToolTip.text: "تصدير التقرير إلى جدول"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: vm.askExport()
            }
        }
    }

    ScreenKeys {
        searchField: searchField
        canPrint: false
        canRefresh: false
    }

    // A comfortable reading width on a wide window.
    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, AppStyle.contentWidth)
        spacing: AppStyle.spacing

        Button {
            id: monthButton
            objectName: "monthButton"
            text: vm.monthText
            icon.source: AppStyle.icon("calendar")
            icon.color: AppStyle.foreground
            Material.foreground: AppStyle.foreground
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Layout.topMargin: AppStyle.padding
            Accessible.name: text
            background: Rectangle {
                implicitHeight: 48
                radius: AppStyle.radius
                color: monthButton.down ? Qt.darker(AppStyle.card, 1.3) : AppStyle.card
                border.color: monthButton.visualFocus ? AppStyle.primary : AppStyle.outline
                border.width: 1
            }
            onClicked: picker.openAt(vm.pickerYear, vm.pickerMonth)
        }

        ComboBox {
            id: rationBox
            objectName: "rationBox"
            visible: vm.rationLabels.length > 0
            model: vm.rationLabels
            currentIndex: vm.rationIndex
            displayText: currentIndex < 0 ? "2. اختر رقم الحصة" : currentText
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Accessible.name: displayText
            onActivated: (index) => vm.chooseRation(index)
            delegate: ItemDelegate {
                id: option
                required property int index
                required property string modelData
                objectName: "rationOption" + index
                background: RowBackground { control: option }
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData
                highlighted: rationBox.highlightedIndex === index
                Accessible.name: text
            }
            // A choice or a new model moves the box's own index; the
            // view-model's stays the one shown.
            function sync() {
                if (currentIndex !== vm.rationIndex)
                    currentIndex = vm.rationIndex
            }
            onModelChanged: sync()
            onCountChanged: sync()
            Connections {
                target: vm
                function onRationsChanged() { rationBox.sync() }
            }
            background: Rectangle {
                implicitHeight: 48
                radius: AppStyle.radius
                color: AppStyle.card
                border.color: rationBox.visualFocus ? AppStyle.primary : AppStyle.outline
                border.width: 1
            }
        }

        TextField {
            id: searchField
            objectName: "searchField"
            placeholderText: "ابحث بالاسم أو رقم البطاقة..."
            horizontalAlignment: TextInput.AlignLeft
            // Room for the search icon at the start of the field (the right, in Arabic).
            readonly property real iconRoom: AppStyle.iconSize + 2 * AppStyle.spacing
            leftPadding: root.mirrored ? AppStyle.spacing : iconRoom
            rightPadding: root.mirrored ? iconRoom : AppStyle.spacing
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Accessible.name: "ابحث بالاسم أو رقم البطاقة..."
            onTextChanged: vm.searchText = text

            IconImage {
                source: AppStyle.icon("search")
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: AppStyle.muted
                anchors.left: parent.left
                anchors.leftMargin: AppStyle.spacing
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        // The results area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "resultsBusy"
                anchors.centerIn: parent
                running: vm.loading
                visible: vm.loading
                Accessible.name: "جاري التحميل"
            }

            Label {
                objectName: "resultsMessage"
                anchors.centerIn: parent
                width: parent.width - 2 * AppStyle.padding
                visible: !vm.loading && text !== ""
                text: vm.emptyText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: AppStyle.muted
                Accessible.name: text
            }

            ListView {
                objectName: "resultList"
                anchors.fill: parent
                visible: !vm.loading && vm.emptyText === ""
                clip: true
                model: vm.results
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                delegate: HistoryResultRow {
                    width: ListView.view.width
                    onTapped: (row) => vm.showDetails(row)
                }
            }
        }
    }

    MonthPicker {
        id: picker
        firstYear: vm.firstYear
        firstMonth: vm.firstMonth
        lastYear: vm.lastYear
        lastMonth: vm.lastMonth
        onChosen: (year, month) => vm.chooseMonth(year, month)
    }

    Dialog {
        id: detailsDialog
        objectName: "detailsDialog"
        property var details: ({})
        readonly property bool delivered: details.delivered === true

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 360, 420)
        height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
        modal: true
        focus: true
        title: details.title ?? ""
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }


        // Title and buttons on the dialog's own surface (Material's header and
        // footer bring a darker one of their own).
        header: Label {
            text: detailsDialog.title
            visible: text !== ""
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 18
            font.bold: true
            padding: 24
            bottomPadding: 0
            Accessible.name: text
        }

        contentItem: ScrollView {
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                width: parent.width
                spacing: AppStyle.spacing
                Label {
                    objectName: "detailsRation"
                    text: detailsDialog.details.rationLine ?? ""
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    objectName: "detailsStatus"
                    text: detailsDialog.details.statusLine ?? ""
                    color: detailsDialog.delivered ? "#66BB6A" : "#FFA726"
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppStyle.outline
                }
                Label {
                    text: "المواد والحصص المستحقة:"
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Repeater {
                    model: detailsDialog.details.itemLines ?? []
                    Label {
                        required property string modelData
                        required property int index
                        objectName: "detailsItem" + index
                        text: modelData
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
            }
        }

        footer: DialogButtonBox {
            background: null
            Button {
                objectName: "detailsClose"
                text: "إغلاق"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
