pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The family's hand-overs, newest first: when, which ration, what, who
// collected, at the counter or through a contractor. What was taken back
// right after a hand-over shows as its own row.
Card {
    id: section
    objectName: "handoversCard"

    required property FamilyHandoversViewModel model
    property color takenBackColor: AppStyle.muted

    Layout.fillWidth: true

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        Label {
            text: "سجل الاستلام"
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "noHandovers"
            visible: section.model.handovers.length === 0
            text: "لم تُسلَّم لهذه الأسرة أي مادة بعد."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Repeater {
            model: section.model.handovers
            delegate: ColumnLayout {
                id: row
                required property var modelData
                required property int index
                objectName: "handoverRow" + index
                spacing: 0
                Layout.fillWidth: true
                Rectangle {
                    visible: row.index > 0
                    color: AppStyle.outline
                    implicitHeight: 1
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                }
                RowLayout {
                    spacing: AppStyle.spacing
                    Layout.fillWidth: true
                    Label {
                        text: "حصة رقم: " + row.modelData.ration
                        font.bold: true
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    Label {
                        text: row.modelData.when
                        color: AppStyle.muted
                        font.pixelSize: 13
                    }
                }
                Label {
                    text: row.modelData.materials
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "handoverWho" + row.index
                    text: (row.modelData.takenBack ? "" : "استلمها: ") + row.modelData.who + " · "
                          + row.modelData.via
                    color: row.modelData.takenBack ? section.takenBackColor : AppStyle.primary
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
            }
        }
    }
}
