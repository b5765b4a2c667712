import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Sunbulon

// The notifications, built afresh each time the menu opens; nothing in it
// can be chosen.
Popup {
    id: notificationsMenu

    required property HomeViewModel model
    // The bell it hangs from, and the screen that bounds its size.
    required property T.AbstractButton bell
    required property Item screen

    parent: notificationsMenu.bell
    // Under the bell, opening towards the window's middle, kept inside it.
    x: notificationsMenu.bell.mirrored ? notificationsMenu.bell.width - width : 0
    y: notificationsMenu.bell.height
    margins: AppStyle.spacing
    width: Math.min(notificationsMenu.screen.width - 2 * AppStyle.spacing, 360)
    height: Math.min(menuList.implicitHeight + topPadding + bottomPadding, notificationsMenu.screen.height * 0.7)
    padding: AppStyle.spacing
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: notificationsMenu.model.menuOpened()

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius / 2
        border.color: AppStyle.outline
    }

    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: menuList.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Loader {
            id: menuList
            objectName: "notificationsMenu"
            width: parent.width
            active: notificationsMenu.visible
            // Ids of this file read inside a component Qt 6.4's linter cannot follow; its remedy, a bound component, fails here at run time.
            // qmllint disable unqualified
            sourceComponent: ColumnLayout {
                spacing: AppStyle.spacing

                BusyIndicator {
                    objectName: "notificationsLoading"
                    visible: notificationsMenu.model.isLoadingNotifications
                    running: visible
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    objectName: "notificationsEmpty"
                    visible: !notificationsMenu.model.isLoadingNotifications && notificationsMenu.model.notifications.length === 0
                    text: "لا توجد إشعارات لعرضها"
                    color: AppStyle.muted
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.margins: AppStyle.spacing
                    Accessible.name: text
                }
                Repeater {
                    model: notificationsMenu.model.isLoadingNotifications ? [] : notificationsMenu.model.notifications
                    RowLayout {
                        id: entry
                        required property var modelData
                        required property int index
                        // The age when the menu opened.
                        readonly property string age: notificationsMenu.model.ageText(modelData.created_at)
                        objectName: "notification" + index
                        spacing: AppStyle.spacing
                        Layout.fillWidth: true
                        Layout.margins: AppStyle.spacing / 2

                        IconImage {
                            source: AppStyle.icon("notifications")
                            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                            color: AppStyle.seed
                            Layout.alignment: Qt.AlignTop
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label {
                                objectName: "notificationTitle" + entry.index
                                text: entry.modelData.title
                                // Written by whoever sends the notice: shown as written, never read as markup.
                                textFormat: Text.PlainText
                                font.bold: true
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                            Label {
                                objectName: "notificationMessage" + entry.index
                                text: entry.modelData.message
                                textFormat: Text.PlainText
                                visible: text !== ""
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                            Label {
                                objectName: "notificationAge" + entry.index
                                text: entry.age
                                font.pixelSize: 11
                                color: AppStyle.muted
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
