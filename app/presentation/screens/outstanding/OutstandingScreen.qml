pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// "من لم يستلم بعد" of one ration: the families still owed some of it, with
// what each is owed; a search, a filter, the totals still owed beside what is
// left in store. A tap opens the family at the counter; the list follows
// every delivery written meanwhile. The title bar prints the signature sheet.
Page {
    id: root
    objectName: "OutstandingScreen"

    required property var ration

    readonly property color red: Material.color(Material.Red, Material.ShadeA200)
    readonly property color orange: Material.color(Material.Orange, Material.Shade400)
    readonly property var filterLabels: ["الكل", "لم يستلم شيئاً", "استلم جزءاً", "عن طريق متعهد"]

    title: "من لم يستلم بعد"

    OutstandingViewModel {
        id: vm
        objectName: "outstandingModel"
        services: Services
        messageBar: MessageBar
        ration: root.ration
        settings: AppSettings
        onFamilyRequested: (subscriber) => AppNavigator.push(
                               Qt.resolvedUrl("../subscriber_details/SubscriberDetailsScreen.qml"),
                               { subscriber: subscriber }, null)
    }

    RationSheetPrinter {
        id: sheets
        objectName: "sheetPrinter"
        services: Services
        messageBar: MessageBar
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
                objectName: "outstandingTitle"
                text: root.title + " — حصة رقم " + vm.rationNumber + (vm.closed ? " (مغلقة)" : "")
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "templatesButton"
                icon.source: AppStyle.icon("edit_note")
                icon.color: AppStyle.foreground
                Accessible.name: "نصوص الرسائل"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: templatesDialog.openForm()
            }
            ToolButton {
                objectName: "sheetButton"
                icon.source: AppStyle.icon("print")
                icon.color: AppStyle.foreground
                enabled: !sheets.busy
                Accessible.name: "طباعة كشف التوقيع"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: sheetDialog.open()
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: AppStyle.icon("refresh")
                icon.color: AppStyle.foreground
                enabled: !vm.isLoading
                Accessible.name: "تحديث"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.load()
            }
        }
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: vm.load()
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

            // What is still owed, beside what is left in store.
            Card {
                objectName: "totalsCard"
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                Layout.topMargin: AppStyle.spacing

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4

                    Label {
                        text: "المتبقي للعوائل مقابل المتوفر في المخزن"
                        font.bold: true
                        color: AppStyle.primary
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Repeater {
                        model: vm.totals
                        RowLayout {
                            id: totalLine
                            required property var modelData
                            required property int index
                            objectName: "totalLine" + index
                            spacing: AppStyle.padding
                            Layout.fillWidth: true
                            Label {
                                text: totalLine.modelData.name
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                            Label {
                                objectName: "owed"
                                text: "المتبقي: \u200E" + totalLine.modelData.owed
                                font.bold: true
                                Accessible.name: text
                            }
                            Label {
                                objectName: "left"
                                text: "في المخزن: \u200E" + totalLine.modelData.left
                                Accessible.name: text
                            }
                            Label {
                                objectName: "shortfall"
                                visible: totalLine.modelData.short
                                text: "نقص \u200E" + totalLine.modelData.shortBy
                                color: root.red
                                font.bold: true
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "countLabel"
                text: "عدد العوائل المتبقية: " + vm.openCount + (vm.families.count !== vm.openCount
                                                                 ? " (المعروض " + vm.families.count + ")" : "")
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Accessible.name: text
            }

            // The walk down the list: one chat after another, each family marked when told.
            RowLayout {
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                Label {
                    objectName: "walkLabel"
                    text: vm.nextToTell !== "" ? "إبلاغ العوائل بوصول الحصة، التالي: " + vm.nextToTell
                                               : vm.untoldCount > 0 ? "تم إبلاغ كل من له رقم هاتف صالح"
                                                                    : "تم إبلاغ جميع العوائل المعروضة"
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                FilledButton {
                    objectName: "tellNextButton"
                    text: "التالي"
                    icon.source: AppStyle.icon("phone")
                    enabled: vm.nextToTell !== ""
                    Accessible.name: text
                    onClicked: vm.tellNext()
                }
            }

            TextField {
                id: search
                objectName: "searchField"
                placeholderText: "ابحث بالاسم أو رقم البطاقة..."
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Layout.rightMargin: AppStyle.padding
                Accessible.name: placeholderText
                onTextChanged: vm.searchText = text
            }

            Row {
                spacing: 4
                Layout.leftMargin: AppStyle.padding
                Repeater {
                    model: root.filterLabels
                    Button {
                        required property string modelData
                        required property int index
                        objectName: "filter" + index
                        text: modelData
                        flat: vm.filter !== index
                        highlighted: vm.filter === index
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: vm.filter === index
                        onClicked: vm.filter = index
                    }
                }
            }

            Label {
                objectName: "emptyLabel"
                visible: vm.loaded && vm.families.count === 0
                text: vm.openCount === 0 ? "استلمت جميع العوائل هذه الحصة." : "لا توجد عوائل تطابق البحث."
                color: AppStyle.muted
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "outstandingList"
                model: vm.families
                clip: true
                reuseItems: true
                Layout.fillWidth: true
                Layout.fillHeight: true
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string name
                    required property string card
                    required property int persons
                    required property string state
                    required property bool partly
                    required property string owed
                    required property string told
                    required property string arrears
                    objectName: "outstandingRow" + index
                    width: ListView.view.width
                    Accessible.name: name
                    onClicked: vm.openFamily(index)

                    contentItem: ColumnLayout {
                        spacing: 2
                        RowLayout {
                            spacing: AppStyle.spacing
                            Layout.fillWidth: true
                            Label {
                                text: row.name
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label {
                                text: row.state
                                color: row.partly ? root.orange : root.red
                            }
                        }
                        Label {
                            text: "رقم البطاقة: " + row.card + "   الأفراد: " + row.persons
                            color: AppStyle.muted
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            text: "المتبقي: " + row.owed
                            visible: row.owed !== ""
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "arrearsLabel"
                            text: row.arrears
                            visible: row.arrears !== ""
                            color: root.orange
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "toldLabel"
                            text: row.told
                            visible: row.told !== ""
                            color: AppStyle.primary
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    // The three messages the agent sends, as he wants them worded.
    Dialog {
        id: templatesDialog
        objectName: "templatesDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 460)
        modal: true
        title: "نصوص الرسائل"

        function openForm() {
            arrived.text = vm.templateText(0)
            summary.text = vm.templateText(1)
            debt.text = vm.templateText(2)
            open()
        }

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 4
            Label {
                text: "يُستبدل {الاسم} و{رقم_الحصة} و{المواد} و{المبلغ} عند الإرسال."
                color: AppStyle.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label { text: "وصول الحصة" }
            TextArea {
                id: arrived
                objectName: "arrivedTemplate"
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "نص وصول الحصة"
            }
            Label { text: "ملخص التسليم" }
            TextArea {
                id: summary
                objectName: "summaryTemplate"
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "نص ملخص التسليم"
            }
            Label { text: "تذكير بالدين" }
            TextArea {
                id: debt
                objectName: "debtTemplate"
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "نص التذكير بالدين"
            }
        }
        footer: DialogButtonBox {
            Button {
                text: "إلغاء"
                flat: true
                Accessible.name: text
                onClicked: templatesDialog.close()
            }
            Button {
                objectName: "templatesSave"
                text: "حفظ"
                flat: true
                Accessible.name: text
                onClicked: {
                    vm.setTemplateText(0, arrived.text)
                    vm.setTemplateText(1, summary.text)
                    vm.setTemplateText(2, debt.text)
                    templatesDialog.close()
                }
            }
        }
    }

    // Which families, in which order; printed or saved.
    Dialog {
        id: sheetDialog
        objectName: "sheetDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "كشف التوقيع"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: AppStyle.spacing
            ComboBox {
                id: scopeBox
                objectName: "sheetScope"
                model: ["جميع العوائل", "من لم يستلم بعد"]
                Layout.fillWidth: true
                Accessible.name: "العوائل"
            }
            ComboBox {
                id: orderBox
                objectName: "sheetOrder"
                model: ["حسب الاسم", "حسب رقم البطاقة"]
                Layout.fillWidth: true
                Accessible.name: "الترتيب"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "sheetSave"
                text: "حفظ كملف"
                flat: true
                Accessible.name: text
                onClicked: {
                    sheetDialog.close()
                    sheets.printSignatureSheet(root.ration, scopeBox.currentIndex, orderBox.currentIndex, true)
                }
            }
            Button {
                objectName: "sheetPrint"
                text: "طباعة"
                flat: true
                Accessible.name: text
                onClicked: {
                    sheetDialog.close()
                    sheets.printSignatureSheet(root.ration, scopeBox.currentIndex, orderBox.currentIndex, false)
                }
            }
        }
    }

    Dialog {
        id: saveDialog
        objectName: "saveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "حفظ الكشف في ملف"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: AppStyle.spacing
            Label {
                text: "مسار الملف"
                color: AppStyle.muted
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
                    sheets.savePdf(savePath.text)
                }
            }
        }
    }
}
