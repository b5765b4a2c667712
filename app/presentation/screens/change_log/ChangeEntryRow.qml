import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// One entry of the change record: what happened and when, what it is about,
// each field before ← after, and by whom from which computer.
Pane {
    id: row

    required property int index
    required property string title
    required property string kind
    required property string when
    required property string who
    required property string where
    required property string about
    required property var fields

    property color added: "green"
    property color removed: "red"
    property color undone: "orange"
    readonly property color mark: kind === "added" || kind === "delivered" ? added
                                  : kind === "removed" ? removed
                                  : kind === "undone" ? undone : AppStyle.primary

    objectName: "entryRow" + index
    padding: AppStyle.spacing
    Accessible.name: title + "، " + when
    background: Rectangle {
        color: AppStyle.surface
        radius: 6
        Rectangle {
            // The kind's mark along the starting edge (the right, right to left).
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 4
            radius: 2
            color: row.mark
        }
    }

    contentItem: ColumnLayout {
        spacing: 2
        RowLayout {
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            Label {
                objectName: "entryTitle"
                text: row.title
                font.bold: true
                color: row.mark
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                objectName: "entryWhen"
                text: "\u200E" + row.when
                color: AppStyle.muted
                font.pixelSize: 13
                Accessible.name: row.when
            }
        }
        Label {
            objectName: "entryAbout"
            visible: row.about !== ""
            text: row.about
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Repeater {
            model: row.fields
            Label {
                required property var modelData
                required property int index
                objectName: "entryField" + index
                text: modelData.shown
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: modelData.plain
            }
        }
        Label {
            objectName: "entryWho"
            text: row.who + " · " + row.where
            color: AppStyle.muted
            font.pixelSize: 13
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }
}
