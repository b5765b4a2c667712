import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The deletion of the account: the question, then a progress dialog that
// stays until the deletion has its answer.
Item {
    id: deletion

    required property HomeViewModel model
    required property color danger

    // Asks first; a yes starts the deletion.
    function open() {
        deleteAccountDialog.open()
    }

    // The deletion has its answer.
    function ended() {
        deletionProgress.close()
    }

    ConfirmDialog {
        id: deleteAccountDialog
        title: "حذف الحساب نهائياً"
        message: "هل أنت متأكد؟ سيتم حذف جميع بياناتك والمشتركين والسجلات ولن تتمكن من استرجاعها أبداً."
        yesText: "حذف نهائي"
        noText: "تراجع"
        yesColor: deletion.danger
        header: Label {
            text: deleteAccountDialog.title
            color: deletion.danger
            font.pixelSize: 18
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            padding: 24
            bottomPadding: 0
            Accessible.name: text
        }
        onAnswered: (yes) => {
            if (!yes)
                return
            deletionProgress.open()
            deletion.model.deleteAccount()
        }
    }

    Popup {
        id: deletionProgress
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: AppStyle.padding * 2
        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }
        contentItem: BusyIndicator {
            objectName: "deletionProgress"
            running: deletionProgress.visible
        }
    }
}
