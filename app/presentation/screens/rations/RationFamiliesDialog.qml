pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The families of one summary line.
Dialog {
    id: familiesDialog

    required property RationDetailsViewModel details

    objectName: "rationFamiliesDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 440)
    modal: true
    title: familiesDialog.details.familyListTitle
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    contentItem: ListView {
        objectName: "familiesList"
        implicitHeight: 300
        clip: true
        model: familiesDialog.details.familyList

        BusyIndicator {
            objectName: "familiesBusy"
            anchors.centerIn: parent
            running: familiesDialog.details.familyListLoading
            visible: running
        }
        delegate: ColumnLayout {
            id: frow
            required property string name
            required property string card
            width: ListView.view.width
            spacing: 0
            Label {
                text: frow.name
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.topMargin: 6
            }
            Label {
                text: "رقم البطاقة: " + frow.card
                color: AppStyle.muted
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.bottomMargin: 6
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "closeFamiliesButton"
            text: "إغلاق"
            flat: true
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
