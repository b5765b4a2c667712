pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The change record: every change of the agent's data, newest first, a page
// at a time as he scrolls. Opened from the home screen it is the whole
// record, searchable by a family's name or card and by date; opened from a
// family's page or a ration's details (subscriberId / rationId) it is that
// family's or that ration's history. The title bar checks the chain, prints
// what the filter gives and saves it to PDF.
Page {
    id: root
    objectName: "ChangeLogScreen"

    property string subscriberId: ""
    property string rationId: ""
    property string heading: "سجل التغييرات"
    readonly property bool wholeRecord: subscriberId === "" && rationId === ""

    readonly property color red: Material.color(Material.Red, Material.ShadeA200)
    readonly property color green: Material.color(Material.Green, Material.Shade400)
    readonly property color orange: Material.color(Material.Orange, Material.Shade400)

    title: heading

    ChangeLogViewModel {
        id: vm
        objectName: "changeLogModel"
        services: Services
        messageBar: MessageBar
        subscriberId: root.subscriberId
        rationId: root.rationId
        heading: root.heading
        onSaveRequested: (suggestedPath) => {
            savePath.text = suggestedPath
            saveDialog.open()
        }
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                icon.color: AppStyle.foreground
                Accessible.name: "رجوع"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                objectName: "headingLabel"
                text: root.heading
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "checkButton"
                icon.source: AppStyle.icon("lock")
                icon.color: AppStyle.foreground
                enabled: !vm.checking
                Accessible.name: "فحص سلامة السجل"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.checkChain()
            }
            ToolButton {
                objectName: "printButton"
                icon.source: AppStyle.icon("print")
                icon.color: AppStyle.foreground
                enabled: !vm.busy
                Accessible.name: "طباعة السجل"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.printRecord(false)
            }
            ToolButton {
                objectName: "pdfButton"
                icon.source: AppStyle.icon("download")
                icon.color: AppStyle.foreground
                enabled: !vm.busy
                Accessible.name: "حفظ السجل في ملف PDF"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.printRecord(true)
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: AppStyle.icon("refresh")
                icon.color: AppStyle.foreground
                enabled: !vm.isLoading
                Accessible.name: "تحديث"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.reload()
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: vm.reload()
    }

    BusyBody {
        anchors.fill: parent
        busy: vm.isLoading && !vm.loaded

        ColumnLayout {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, AppStyle.contentWidth)
            spacing: AppStyle.spacing

            // The whole record's filter: a family by name or card, and the days.
            RowLayout {
                objectName: "filterRow"
                visible: root.wholeRecord
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                Layout.topMargin: AppStyle.spacing
                TextField {
                    id: search
                    objectName: "searchField"
                    placeholderText: "ابحث باسم العائلة أو رقم البطاقة"
                    horizontalAlignment: TextInput.AlignLeft
                    selectByMouse: true
                    Layout.fillWidth: true
                    Accessible.name: placeholderText
                    onTextChanged: vm.searchText = text
                }
                Button {
                    objectName: "fromButton"
                    text: vm.fromDate === "" ? "من تاريخ" : "من \u200E" + vm.fromDate
                    icon.source: AppStyle.icon("calendar")
                    flat: true
                    Accessible.name: text
                    onClicked: {
                        calendar.choosing = "from"
                        calendar.openAt(vm.fromDate)
                    }
                }
                Button {
                    objectName: "untilButton"
                    text: vm.untilDate === "" ? "إلى تاريخ" : "إلى \u200E" + vm.untilDate
                    icon.source: AppStyle.icon("calendar")
                    flat: true
                    Accessible.name: text
                    onClicked: {
                        calendar.choosing = "until"
                        calendar.openAt(vm.untilDate)
                    }
                }
                ToolButton {
                    objectName: "clearDatesButton"
                    visible: vm.fromDate !== "" || vm.untilDate !== ""
                    icon.source: AppStyle.icon("close")
                    icon.color: AppStyle.foreground
                    Accessible.name: "إلغاء التاريخ"
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    onClicked: {
                        vm.fromDate = ""
                        vm.untilDate = ""
                    }
                }
            }

            // What the check of the chain found.
            RowLayout {
                visible: vm.chainChecked || vm.checking
                spacing: AppStyle.spacing / 2
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                Layout.topMargin: root.wholeRecord ? 0 : AppStyle.spacing
                IconImage {
                    source: AppStyle.icon(vm.chainOk ? "check_circle" : "warning")
                    sourceSize.width: 20
                    sourceSize.height: 20
                    color: vm.chainOk ? root.green : root.red
                    visible: vm.chainChecked && !vm.checking
                }
                Label {
                    objectName: "chainLabel"
                    text: vm.checking ? "جارٍ فحص السجل…" : vm.chainText
                    color: vm.checking ? AppStyle.muted : vm.chainOk ? root.green : root.red
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
            }

            Label {
                objectName: "emptyLabel"
                visible: vm.loaded && vm.entries.count === 0
                text: root.wholeRecord && (vm.searchText !== "" || vm.fromDate !== "" || vm.untilDate !== "")
                      ? "لا توجد تغييرات تطابق البحث." : "لا توجد تغييرات مسجلة بعد."
                color: AppStyle.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.padding
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "entryList"
                model: vm.entries
                clip: true
                spacing: AppStyle.spacing / 2
                Layout.fillWidth: true
                Layout.fillHeight: true
                ScrollBar.vertical: ScrollBar {}
                // The next page as the agent nears the end of what is shown.
                onAtYEndChanged: if (atYEnd && vm.canLoadMore) vm.loadMore()
                onCountChanged: if (atYEnd && vm.canLoadMore) vm.loadMore()

                delegate: ChangeEntryRow {
                    width: ListView.view.width
                    added: root.green
                    removed: root.red
                    undone: root.orange
                }

                footer: Item {
                    width: ListView.view.width
                    height: vm.isLoading && vm.loaded ? 40 : 0
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: vm.isLoading && vm.loaded
                        visible: running
                        height: 32
                        width: 32
                    }
                }
            }
        }
    }

    DatePickerDialog {
        id: calendar
        property string choosing: "from"
        onPicked: (day) => {
            if (choosing === "from")
                vm.fromDate = day
            else
                vm.untilDate = day
        }
    }

    Dialog {
        id: saveDialog
        objectName: "saveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "حفظ السجل في ملف"
        ColumnLayout {
            anchors.fill: parent
            spacing: AppStyle.spacing
            Label {
                text: "مسار الملف:"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            TextField {
                id: savePath
                objectName: "savePath"
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignLeft
                Accessible.name: "مسار الملف"
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "إلغاء"
                flat: true
                Accessible.name: text
                onClicked: saveDialog.close()
            }
            Button {
                objectName: "saveConfirm"
                text: "حفظ"
                flat: true
                Accessible.name: text
                onClicked: {
                    saveDialog.close()
                    vm.savePdf(savePath.text)
                }
            }
        }
    }
}
