import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// Opens the history of one family (subscriberId) or one ration (rationId):
// its entries of the change record, newest first.
Button {
    id: opener
    objectName: "changeHistoryButton"

    property string subscriberId: ""
    property string rationId: ""
    property string heading: "سجل التغييرات"

    text: "سجل التغييرات"
    icon.source: AppStyle.icon("history")
    flat: true
    Accessible.name: text
    onClicked: AppNavigator.push(Qt.resolvedUrl("ChangeLogScreen.qml"),
                                 { subscriberId: opener.subscriberId, rationId: opener.rationId,
                                   heading: opener.heading }, null)
}
