import QtQuick
import Sunbulon

// Recording a received ration from the home screen: the inventory dialog,
// then the stored row. Lives inside the home screen, so nothing of a flow
// whose screen has gone shows anything.
Item {
    id: root

    // The steps and the form's state; tests reach it by this name.
    readonly property alias recorder: recorder

    RationRecorder {
        id: recorder
        objectName: "rationRecorder"
        services: Services
        messageBar: MessageBar
        dashboard: DashboardProvider
        onFormReady: dialog.openForm()
        onWarningRaised: warningDialog.open()
        onFormReopened: dialog.open()
    }

    // A ration number already recorded this month, a material below what the
    // families are due: record all the same, or back to the form.
    ConfirmDialog {
        id: warningDialog
        objectName: "recordWarningDialog"
        message: recorder.warning
        yesText: "تسجيل رغم ذلك"
        noText: "رجوع للتعديل"
        onAnswered: (yes) => recorder.answerWarning(yes)
    }

    InventoryDialog {
        id: dialog
        recorder: recorder
    }

    // Opens the dialog (or the message that there are no materials).
    function start() {
        recorder.begin()
    }
}
