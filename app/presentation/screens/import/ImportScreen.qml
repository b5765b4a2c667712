pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// Families brought in from a spreadsheet: the file and its sheet, which
// column holds what, the preview against the agent's families (with update
// or skip per matched family), and the one write with its summary.
Page {
    id: root
    objectName: "ImportScreen"
    title: "استيراد العوائل من ملف"

    ImportViewModel {
        id: vm
        objectName: "importModel"
        services: Services
        messageBar: MessageBar
        dashboard: DashboardProvider
    }

    readonly property bool previewing: vm.stage === "preview" || vm.stage === "writing"

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                enabled: vm.stage !== "writing"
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
        }
    }

    component Heading: Label {
        font.pixelSize: 17
        font.bold: true
        color: AppStyle.primary
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }

    component Note: Label {
        color: AppStyle.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }

    Flickable {
        id: page
        objectName: "importPage"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * AppStyle.padding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: (page.width - width) / 2
            y: AppStyle.padding
            width: Math.min(page.width, AppStyle.contentWidth) - 2 * AppStyle.padding
            spacing: AppStyle.padding

            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "الملف" }
                    Note {
                        objectName: "fileNote"
                        text: vm.fileName !== "" ? vm.fileName
                              : "اختر جدول العوائل: ملف xlsx أو ods أو csv، فيه صف عناوين ثم عائلة في كل صف"
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppStyle.spacing
                        FilledButton {
                            objectName: "chooseFileButton"
                            text: vm.fileName !== "" ? "اختيار ملف آخر" : "اختيار ملف"
                            icon.source: AppStyle.icon("file_upload")
                            enabled: !vm.busy && vm.stage !== "writing"
                            Accessible.name: text
                            onClicked: vm.askFile()
                        }
                        ComboBox {
                            objectName: "sheetBox"
                            visible: vm.sheetNames.length > 1
                            model: vm.sheetNames
                            currentIndex: vm.sheet
                            enabled: !vm.busy
                            Layout.fillWidth: true
                            Accessible.name: "الورقة"
                            onActivated: (index) => vm.chooseSheet(index)
                        }
                    }
                    ProgressBar {
                        objectName: "progressBar"
                        visible: vm.stage === "reading" || vm.stage === "writing"
                        indeterminate: vm.progress < 0
                        value: Math.max(vm.progress, 0)
                        Layout.fillWidth: true
                        Accessible.name: vm.stage === "writing" ? "جارٍ كتابة العوائل" : "جارٍ قراءة الملف"
                    }
                    Note {
                        visible: vm.stage === "reading" || vm.stage === "writing"
                        text: vm.stage === "writing" ? "جارٍ كتابة العوائل…" : "جارٍ قراءة الملف…"
                    }
                }
            }

            Card {
                objectName: "mappingCard"
                visible: root.previewing && vm.columns.length > 0
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "الأعمدة" }
                    Note { text: "صف العناوين هو الصف " + vm.headerRow + ". اختر لكل عمود ما يحمله." }
                    Repeater {
                        model: vm.columns
                        delegate: RowLayout {
                            id: columnRow
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: AppStyle.spacing
                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Label {
                                    text: columnRow.modelData.header !== "" ? columnRow.modelData.header
                                                                            : "عمود دون عنوان"
                                    font.bold: true
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                                Label {
                                    text: columnRow.modelData.sample
                                    visible: text !== ""
                                    color: AppStyle.muted
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                            }
                            ComboBox {
                                objectName: "mapping" + columnRow.index
                                model: vm.fieldLabels
                                currentIndex: columnRow.modelData.field
                                enabled: vm.stage === "preview"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Accessible.name: "ما يحمله عمود " + columnRow.modelData.header
                                onActivated: (choice) => vm.setMapping(columnRow.index, choice)
                            }
                        }
                    }
                }
            }

            Card {
                objectName: "previewCard"
                visible: root.previewing
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "المعاينة قبل الاستيراد" }
                    Label {
                        objectName: "problemLabel"
                        visible: vm.problem !== ""
                        text: vm.problem
                        color: AppStyle.failure
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: AppStyle.spacing
                        Repeater {
                            model: vm.kindLabels
                            delegate: Button {
                                id: kindButton
                                required property string modelData
                                required property int index
                                objectName: "kind" + index
                                text: modelData + " (" + (vm.counts[index] ?? 0) + ")"
                                checkable: true
                                checked: vm.category === index
                                Accessible.name: text
                                // Drawn here: the software renderer draws no Material elevation.
                                background: Rectangle {
                                    implicitHeight: 36
                                    radius: height / 2
                                    color: kindButton.checked ? Qt.rgba(0, 0.59, 0.53, 0.35) : AppStyle.card
                                    border.color: kindButton.checked ? AppStyle.primary : AppStyle.outline
                                }
                                onClicked: vm.category = kindButton.index
                            }
                        }
                    }
                    RowLayout {
                        visible: vm.category === 1 && (vm.counts[1] ?? 0) > 0
                        spacing: AppStyle.spacing
                        Button {
                            objectName: "updateAllButton"
                            text: "تحديث الكل"
                            flat: true
                            Accessible.name: text
                            onClicked: vm.setUpdateAll(true)
                        }
                        Button {
                            objectName: "skipAllButton"
                            text: "ترك الكل"
                            flat: true
                            Accessible.name: text
                            onClicked: vm.setUpdateAll(false)
                        }
                    }
                    ListView {
                        id: entries
                        objectName: "entriesList"
                        model: vm.entries
                        clip: true
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.min(contentHeight, 420)
                        spacing: AppStyle.spacing
                        delegate: ItemDelegate {
                            id: entry
                            required property int index
                            required property int sheetRow
                            required property string name
                            required property string card
                            required property string detail
                            required property bool update
                            width: ListView.view.width
                            Accessible.name: name + " " + card
                            contentItem: RowLayout {
                                spacing: AppStyle.spacing
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    Label {
                                        text: (entry.sheetRow > 0 ? "الصف " + entry.sheetRow + " · " : "")
                                              + (entry.name !== "" ? entry.name : "دون اسم")
                                              + (entry.card !== "" ? " · " + entry.card : "")
                                        font.bold: true
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignLeft
                                        Layout.fillWidth: true
                                    }
                                    Label {
                                        visible: entry.detail !== ""
                                        text: entry.detail
                                        color: vm.category === 3 ? AppStyle.failure : AppStyle.muted
                                        wrapMode: Text.Wrap
                                        horizontalAlignment: Text.AlignLeft
                                        Layout.fillWidth: true
                                    }
                                }
                                CheckBox {
                                    objectName: "updateSwitch"
                                    visible: vm.category === 1
                                    text: "تحديث"
                                    checked: entry.update
                                    Accessible.name: "تحديث " + entry.name
                                    onToggled: vm.setUpdate(entry.index, checked)
                                }
                            }
                            background: RowBackground {}
                        }
                    }
                    Note {
                        visible: entries.count === 0
                        text: "لا شيء هنا"
                    }
                    FilledButton {
                        objectName: "importButton"
                        text: "استيراد"
                        icon.source: AppStyle.icon("download")
                        enabled: vm.canImport && !vm.busy
                        Layout.alignment: Qt.AlignHCenter
                        Accessible.name: text
                        onClicked: vm.importNow()
                    }
                }
            }

            Card {
                objectName: "summaryCard"
                visible: vm.stage === "done"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "تم الاستيراد" }
                    Label {
                        objectName: "summaryLabel"
                        text: vm.summary
                        font.pixelSize: 17
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    FilledButton {
                        objectName: "closeButton"
                        text: "إغلاق"
                        Layout.alignment: Qt.AlignHCenter
                        Accessible.name: text
                        onClicked: AppNavigator.close(root, true)
                    }
                }
            }
        }
    }
}
