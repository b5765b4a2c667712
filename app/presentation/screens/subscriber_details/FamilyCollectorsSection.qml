pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The people the family allows to collect its ration: each with relation,
// phone, identity document and until when; one past that day is shown as
// expired. Tapping one edits it; the bin removes it once confirmed.
Card {
    id: section
    objectName: "collectorsCard"

    required property FamilyCollectorsViewModel model
    // The warning colour of the page.
    property color warningColor: AppStyle.failure

    Layout.fillWidth: true

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        RowLayout {
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            Label {
                text: "المخوّلون بالاستلام"
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Button {
                objectName: "addCollectorButton"
                text: "إضافة مخوّل"
                icon.source: AppStyle.icon("person_add")
                flat: true
                enabled: !section.model.saving
                Accessible.name: text
                onClicked: editor.openFor({})
            }
        }

        Label {
            objectName: "noCollectors"
            visible: section.model.collectors.length === 0
            text: "لا يوجد مخوّلون بالاستلام لهذه الأسرة."
            color: AppStyle.muted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }

        Repeater {
            model: section.model.collectors
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "collectorRow" + index
                padding: 4
                Layout.fillWidth: true
                background: RowBackground { control: row }
                Accessible.name: modelData.label + (modelData.expired ? " انتهت صلاحية التخويل" : "")
                onClicked: editor.openFor(modelData)
                contentItem: RowLayout {
                    spacing: AppStyle.spacing
                    IconImage {
                        source: AppStyle.icon(row.modelData.expired ? "warning" : "person_outline")
                        sourceSize.width: 22
                        sourceSize.height: 22
                        color: row.modelData.expired ? section.warningColor : AppStyle.muted
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: row.modelData.label
                            font.bold: true
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            text: [row.modelData.phone, row.modelData.idNumber !== ""
                                   ? "هوية: " + row.modelData.idNumber : ""].filter(t => t !== "").join(" · ")
                            visible: text !== ""
                            color: AppStyle.muted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "collectorValidity" + row.index
                            visible: row.modelData.validUntil !== ""
                            text: (row.modelData.expired ? "انتهت صلاحية التخويل في " : "صالح حتى ")
                                  + row.modelData.validUntilText
                            color: row.modelData.expired ? section.warningColor : AppStyle.muted
                            font.pixelSize: 13
                            font.bold: row.modelData.expired
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                    }
                    ToolButton {
                        objectName: "removeCollector" + row.index
                        icon.source: AppStyle.icon("delete_outline")
                        enabled: !section.model.saving
                        ToolTip.text: "حذف المخوّل"
                        ToolTip.visible: hovered
                        Accessible.name: ToolTip.text
                        onClicked: {
                            removal.collectorId = row.modelData.id
                            removal.message = "هل تريد حذف " + row.modelData.name + " من المخوّلين بالاستلام؟"
                            removal.open()
                        }
                    }
                }
            }
        }
    }

    CollectorDialog {
        id: editor
        model: section.model
    }

    ConfirmDialog {
        id: removal
        objectName: "removeCollectorDialog"
        property string collectorId
        title: "حذف المخوّل"
        noText: "تراجع"
        yesText: "حذف"
        yesColor: AppStyle.failure
        onAnswered: (yes) => {
            if (yes)
                section.model.remove(removal.collectorId)
        }
    }
}
