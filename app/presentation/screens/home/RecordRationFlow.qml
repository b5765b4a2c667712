import QtQuick

// Recording a received ration from the home screen: the inventory dialog,
// then the stored row. Lives inside the home screen, so nothing of a flow
// whose screen has gone shows anything.
Item {
    id: root

    // Opens the dialog (or the message that there are no materials).
    function start() {
    }
}
