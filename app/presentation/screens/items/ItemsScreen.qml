pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The agent's materials, followed live: one card per material with its quotas,
// edit and delete, and a floating button to add one.
Page {
    id: root
    objectName: "ItemsScreen"
    title: "إدارة المواد"

    ItemsViewModel {
        id: screenModel
        services: Services
        messageBar: MessageBar
    }

    header: ScreenHeader {
        screen: root
        title: root.title
    }

    BusyIndicator {
        objectName: "itemsProgress"
        anchors.centerIn: parent
        running: screenModel.loading
        visible: screenModel.loading
        Accessible.name: "جاري التحميل"
    }

    Label {
        objectName: "itemsMessage"
        anchors.centerIn: parent
        width: parent.width - 2 * AppStyle.padding
        visible: !screenModel.loading && (screenModel.error !== "" || screenModel.items.length === 0)
        text: screenModel.error !== "" ? "حدث خطأ: " + screenModel.error : "لا توجد مواد. قم بإضافة مادة جديدة!"
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "itemsList"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: AppStyle.spacing
        width: Math.min(parent.width - 2 * AppStyle.spacing, AppStyle.contentWidth)
        visible: !screenModel.loading && screenModel.error === ""
        spacing: AppStyle.spacing
        // Room under the last card for the floating button.
        bottomMargin: 80
        model: screenModel.items

        delegate: Card {
            id: card
            required property var modelData

            objectName: "itemCard"
            width: ListView.view.width
            padding: AppStyle.spacing

            RowLayout {
                anchors.fill: parent
                spacing: AppStyle.spacing

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppStyle.spacing
                    spacing: 2
                    Label {
                        objectName: "itemName"
                        text: card.modelData.name
                        font.bold: true
                        font.pixelSize: 16
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        objectName: "itemQuotas"
                        text: card.modelData.subtitle
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
                ToolButton {
                    objectName: "editItemButton"
                    icon.source: AppStyle.icon("edit")
                    icon.color: Material.color(Material.BlueGrey, Material.Shade300)
                    Accessible.name: "تعديل " + card.modelData.name
                    onClicked: AppNavigator.push(Qt.resolvedUrl("AddEditItemScreen.qml"),
                                                 { item: card.modelData.item }, null)
                }
                ToolButton {
                    objectName: "deleteItemButton"
                    icon.source: AppStyle.icon("delete")
                    icon.color: Material.color(Material.Red, Material.ShadeA200)
                    Accessible.name: "حذف " + card.modelData.name
                    onClicked: root._deleteItem(card.modelData.id)
                }
            }
        }
    }

    RoundButton {
        objectName: "addItemButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppStyle.padding
        width: 56
        height: 56
        icon.source: AppStyle.icon("add")
        icon.color: AppStyle.background
        // Drawn here rather than by the style's elevation effect, which
        // renderers without shaders leave out.
        background: Rectangle {
            radius: width / 2
            color: AppStyle.primary
        }
        Accessible.name: "إضافة مادة"
        onClicked: AppNavigator.push(Qt.resolvedUrl("AddEditItemScreen.qml"), {}, null)
    }

    // Made when asked, so that it only exists inside a shown window.
    Component {
        id: deleteDialog
        ConfirmDialog {
            objectName: "deleteItemDialog"
            title: "تأكيد الحذف"
            message: "هل أنت متأكد أنك تريد حذف هذه المادة؟"
            yesText: "حذف"
            noText: "إلغاء"
            yesColor: Material.color(Material.Red)
        }
    }

    function _deleteItem(id: string) {
        const dialog = deleteDialog.createObject(root)
        dialog.answered.connect(function (yes) {
            if (yes === true)
                screenModel.deleteItem(id)
            dialog.destroy()
        })
        dialog.open()
    }
}
