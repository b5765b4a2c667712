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
