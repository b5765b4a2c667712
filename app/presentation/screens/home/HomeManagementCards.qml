import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The entries to the management screens: the families, the materials and
// rations, the profile with its settings and the account.
ColumnLayout {
    id: cards

    required property color danger
    // The two entries that stay on this screen.
    signal addFamily()
    signal deleteAccount()

    spacing: AppStyle.padding

    // A circular icon button with its label under it; `text` is the label.
    component CircleAction: AbstractButton {
        id: circle
        required property string iconName
        property color tint: AppStyle.primary
        property color captionColor: AppStyle.foreground

        Accessible.role: Accessible.Button
        Accessible.name: text
        implicitWidth: Math.max(72, caption.implicitWidth)
        implicitHeight: disc.height + 6 + caption.implicitHeight
        Layout.fillWidth: true
        Layout.preferredWidth: 1 // equal shares of the row

        contentItem: Item {
            Rectangle {
                id: disc
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 28
                color: Qt.rgba(circle.tint.r, circle.tint.g, circle.tint.b, circle.down ? 0.32 : circle.hovered ? 0.22 : 0.15)
                border.color: Qt.rgba(circle.tint.r, circle.tint.g, circle.tint.b, 0.5)
                IconImage {
                    anchors.centerIn: parent
                    source: AppStyle.icon(circle.iconName)
                    sourceSize: Qt.size(28, 28)
                    color: circle.tint
                }
            }
            Label {
                id: caption
                anchors.top: disc.bottom
                anchors.topMargin: 6
                anchors.horizontalCenter: parent.horizontalCenter
                text: circle.text
                color: circle.captionColor
                font.pixelSize: 13
            }
        }
        background: null
    }

    // A management card: a bold title over a row of circular actions.
    component ActionCard: Card {
        id: actionCard
        required property string heading
        default property alias actions: actionRow.data
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: AppStyle.padding
            Label {
                text: actionCard.heading
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            RowLayout {
                id: actionRow
                spacing: AppStyle.spacing
                Layout.fillWidth: true
            }
        }
    }

    ActionCard {
        objectName: "familiesCard"
        heading: "إدارة العوائل"
        CircleAction {
            objectName: "addFamilyButton"
            iconName: "person_add"
            text: "إضافة"
            onClicked: cards.addFamily()
        }
        CircleAction {
            objectName: "editFamiliesButton"
            iconName: "edit_note"
            text: "تعديل"
            onClicked: NavigationProvider.setActionAndNavigate(NavigationProvider.Edit)
        }
        CircleAction {
            objectName: "importFamiliesButton"
            iconName: "file_upload"
            text: "استيراد"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../import/ImportScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openDebtorsButton"
            iconName: "payments"
            text: "المديونون"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../debtors/DebtorsScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "deleteFamiliesButton"
            iconName: "delete_outline"
            text: "حذف"
            onClicked: NavigationProvider.setActionAndNavigate(NavigationProvider.Delete)
        }
    }

    ActionCard {
        objectName: "materialsCard"
        heading: "إدارة المواد والحصص"
        CircleAction {
            objectName: "openItemsButton"
            iconName: "store"
            text: "سجل المواد"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../items/ItemsScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openRationsButton"
            iconName: "history"
            text: "سجل الحصص"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../rations/RationsRecordScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openChangeLogButton"
            iconName: "lock"
            text: "سجل التغييرات"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../change_log/ChangeLogScreen.qml"), {}, null)
        }
    }

    ActionCard {
        objectName: "profileCard"
        heading: "الملف الشخصي والإعدادات"
        CircleAction {
            objectName: "openProfileButton"
            iconName: "person_outline"
            text: "تعديل ملفي"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../profile/ProfileScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openGuideButton"
            iconName: "play"
            text: "دليل اليوم الأول"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../guide/GuideScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openBackupButton"
            iconName: "save"
            text: "النسخ الاحتياطي"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../backup/BackupScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "openReceiptPrinterButton"
            iconName: "print"
            text: "طابعة الوصولات"
            onClicked: AppNavigator.push(Qt.resolvedUrl("../settings/ReceiptPrinterScreen.qml"), {}, null)
        }
        CircleAction {
            objectName: "deleteAccountButton"
            iconName: "delete_forever"
            text: "حذف الحساب"
            tint: cards.danger
            captionColor: cards.danger
            onClicked: cards.deleteAccount()
        }
    }
}
