import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// One family of the report: a round badge (a green check when it received the
// ration, an orange cross when not), its name, and its delivery date or "لم يستلم".
ListRow {
    id: row

    required property int index
    required property string name
    required property bool delivered
    required property string status
    signal tapped(int row)

    readonly property color mark: delivered ? "#66BB6A" : "#FFA726"

    objectName: "resultRow" + index
    padding: AppStyle.spacing
    leftPadding: AppStyle.padding
    rightPadding: AppStyle.padding
    Accessible.name: name + "، " + status
    onClicked: tapped(index)

    contentItem: RowLayout {
        spacing: AppStyle.padding

        Rectangle {
            objectName: "deliveryBadge"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            color: Qt.rgba(row.mark.r, row.mark.g, row.mark.b, 0.16)
            IconImage {
                anchors.centerIn: parent
                source: AppStyle.icon(row.delivered ? "check" : "close")
                sourceSize: Qt.size(22, 22)
                color: row.mark
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "resultName"
                text: row.name
                font.pixelSize: 16
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            Label {
                objectName: "resultStatus"
                text: row.status
                color: AppStyle.muted
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
        }
    }
}
