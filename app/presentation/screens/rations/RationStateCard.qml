pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The ration's state, open or closed, and the one action that changes it:
// closing (after a summary of its stock) or reopening (for a reason).
Card {
    id: stateCard

    required property RationDetailsViewModel details

    signal closeAsked()
    signal reopenAsked()

    Layout.fillWidth: true

    RowLayout {
        width: parent.width
        spacing: AppStyle.spacing
        IconImage {
            source: AppStyle.icon(stateCard.details.closed ? "lock" : "lock_open")
            sourceSize.width: AppStyle.iconSize
            sourceSize.height: AppStyle.iconSize
            color: stateCard.details.closed ? AppStyle.warning : AppStyle.muted
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "rationStateLabel"
                text: stateCard.details.closed ? "حصة مغلقة" : "حصة مفتوحة"
                font.bold: true
                color: stateCard.details.closed ? AppStyle.warning : AppStyle.foreground
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                objectName: "rationStateText"
                visible: text !== ""
                text: stateCard.details.stateText
                color: AppStyle.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
        Button {
            objectName: stateCard.details.closed ? "reopenRationButton" : "closeRationButton"
            text: stateCard.details.closed ? "إعادة فتح الحصة" : "إغلاق الحصة"
            icon.source: AppStyle.icon(stateCard.details.closed ? "lock_open" : "lock")
            flat: true
            enabled: !stateCard.details.isLoading
            Accessible.name: text
            onClicked: stateCard.details.closed ? stateCard.reopenAsked() : stateCard.closeAsked()
        }
    }
}
