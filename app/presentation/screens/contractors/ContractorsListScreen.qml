pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The contractors tab: the agent's contractors followed live with the number
// of families each one serves; deliver a ration through one, edit or delete
// him, add one with the floating button.
Page {
    id: root
    objectName: "ContractorsListScreen"
    title: "قائمة المتعهدين"

    ContractorsViewModel {
        id: vm
        services: Services
        messageBar: MessageBar
        onDeliveryRequested: (contractor) => root._showGranularDeliveryDialog(contractor)
        onDeliveryFinished: (ok) => {
            if (ok && root.passContractor)
                handOverDialog.open()
        }
    }

    // F5 does what the refresh button of the title bar does.
    ScreenKeys {
        canPrint: false
        onRefreshRequested: vm.fetchAgentRations()
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppStyle.padding
            Label {
                objectName: "contractorsTitle"
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "refreshRationsButton"
                icon.source: AppStyle.icon("refresh")
                Accessible.name: "تحديث قائمة الحصص"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.fetchAgentRations()
            }
        }
    }

    BusyIndicator {
        objectName: "contractorsProgress"
        anchors.centerIn: parent
        running: vm.loading
        visible: vm.loading
        Accessible.name: "جاري التحميل"
    }

    Label {
        objectName: "contractorsMessage"
        anchors.centerIn: parent
        width: parent.width - 2 * AppStyle.padding
        visible: !vm.loading && text !== ""
        text: vm.errorText !== "" ? "حدث خطأ: " + vm.errorText
                                  : (vm.contractors.length === 0 ? "لا يوجد متعهدين. قم بإضافة متعهد جديد." : "")
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Accessible.name: text
    }

    ListView {
        id: list
        objectName: "contractorsList"
        anchors.fill: parent
        anchors.margins: AppStyle.spacing
        visible: !vm.loading && vm.errorText === "" && vm.contractors.length > 0
        spacing: AppStyle.spacing
        clip: true
        // Room under the last card for the floating button.
        bottomMargin: 80
        model: vm.contractors
        ScrollBar.vertical: ScrollBar {}

        delegate: Card {
            id: card
            required property var modelData
            required property int index

            objectName: "contractorCard" + index
            width: ListView.view.width
            padding: AppStyle.spacing

            RowLayout {
                anchors.fill: parent
                spacing: AppStyle.spacing

                // The number of linked families, in a round badge.
                Rectangle {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    Layout.leftMargin: AppStyle.spacing
                    radius: width / 2
                    color: Qt.darker(AppStyle.primary, 1.8)
                    border.color: AppStyle.primary
                    Label {
                        objectName: "familyCount"
                        anchors.centerIn: parent
                        text: String(card.modelData.familyCount)
                        font.bold: true
                        font.pixelSize: 16
                        Accessible.name: text
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "contractorName"
                        text: card.modelData.name
                        font.bold: true
                        font.pixelSize: 16
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        text: "عدد العوائل المرتبطة"
                        color: AppStyle.muted
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
                ToolButton {
                    objectName: "deliverButton"
                    icon.source: AppStyle.icon("truck")
                    icon.color: Material.color(Material.Teal, Material.Shade300)
                    Accessible.name: "تسليم حصة لهذا المتعهد"
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    onClicked: vm.requestDelivery(card.index)
                }
                ToolButton {
                    objectName: "handOverButton"
                    icon.source: AppStyle.icon("print")
                    icon.color: Material.color(Material.BlueGrey, Material.Shade300)
                    Accessible.name: "كشوف المتعهد"
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    onClicked: sheetMenu.open()

                    Menu {
                        id: sheetMenu
                        objectName: "sheetMenu"
                        MenuItem {
                            objectName: "handOverItem"
                            text: "كشف تسليم المتعهد"
                            onTriggered: root.printHandOver(card.index)
                        }
                        MenuItem {
                            objectName: "signatureItem"
                            text: "كشف التوقيع لعوائله"
                            onTriggered: root.printSignatureSheet(card.index)
                        }
                    }
                }
                ToolButton {
                    objectName: "editButton"
                    icon.source: AppStyle.icon("edit")
                    icon.color: Material.color(Material.BlueGrey, Material.Shade300)
                    Accessible.name: "تعديل " + card.modelData.name
                    onClicked: AppNavigator.push(Qt.resolvedUrl("AddEditContractorScreen.qml"),
                                                 { contractor: vm.contractorAt(card.index) },
                                                 function (result) { if (result === true) vm.subscribe() })
                }
                ToolButton {
                    objectName: "deleteButton"
                    icon.source: AppStyle.icon("delete")
                    icon.color: Material.color(Material.Red, Material.ShadeA200)
                    Accessible.name: "حذف " + card.modelData.name
                    onClicked: root._deleteContractor(card.modelData.id, card.modelData.name)
                }
            }
        }
    }

    RoundButton {
        objectName: "addContractorButton"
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
        Accessible.name: "إضافة متعهد"
        onClicked: AppNavigator.push(Qt.resolvedUrl("AddEditContractorScreen.qml"), {},
                                     function (result) { if (result === true) vm.subscribe() })
    }

    // Made when asked, so that they only exist inside a shown window.
    Component {
        id: deleteDialog
        ConfirmDialog {
            objectName: "deleteContractorDialog"
            title: "تأكيد الحذف"
            yesText: "حذف"
            noText: "إلغاء"
            yesColor: Material.color(Material.Red)
        }
    }

    Component {
        id: deliveryDialog
        ContractorDeliveryDialog {}
    }

    // While a delivery is written; it cannot be dismissed.
    Popup {
        objectName: "deliverySavingDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: vm.saving
        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }
        contentItem: RowLayout {
            spacing: AppStyle.padding
            BusyIndicator { running: true }
            Label {
                text: "جاري الحفظ..."
                Accessible.name: text
            }
        }
    }

    function _deleteContractor(id: string, name: string) {
        const dialog = deleteDialog.createObject(root, { message: vm.deleteQuestion(name) })
        dialog.answered.connect(function (yes) {
            if (yes === true)
                vm.deleteContractor(id)
            dialog.destroy()
        })
        dialog.open()
    }

    // The contractor of the last pass, for its hand-over sheet.
    property var passContractor: null

    RationSheetPrinter {
        id: sheets
        objectName: "sheetPrinter"
        services: Services
        messageBar: MessageBar
        onSaveRequested: (suggestedPath) => {
            sheetPath.text = suggestedPath
            sheetSaveDialog.open()
        }
    }

    // The contractor's row: his hand-over sheet of the latest ration.
    function printHandOver(row: int) {
        if (vm.rations.length === 0) {
            MessageBar.notice("لا توجد حصص معرفة في حسابك لتسليمها.")
            return
        }
        sheets.printHandOver(vm.rations[0], vm.contractorAt(row), {}, false)
    }

    // The contractor's row: the signature sheet of the latest ration for his families.
    function printSignatureSheet(row: int) {
        if (vm.rations.length === 0) {
            MessageBar.notice("لا توجد حصص معرفة في حسابك لتسليمها.")
            return
        }
        sheets.printContractorSignatureSheet(vm.rations[0], vm.contractorAt(row), false)
    }

    // After a pass: what each family took through him.
    Dialog {
        id: handOverDialog
        objectName: "handOverDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "كشف تسليم المتعهد"
        Label {
            text: "طباعة كشف بما استلمه المتعهد لعوائله في هذا التسليم؟"
            wrapMode: Text.Wrap
            width: parent.width
            Accessible.name: text
        }
        footer: DialogButtonBox {
            Button {
                text: "إغلاق"
                flat: true
                Accessible.name: text
                onClicked: handOverDialog.close()
            }
            Button {
                objectName: "handOverSave"
                text: "حفظ كملف"
                flat: true
                Accessible.name: text
                onClicked: {
                    handOverDialog.close()
                    sheets.printHandOver(vm.lastPassRation(), root.passContractor, vm.lastPassReceived(), true)
                }
            }
            Button {
                objectName: "handOverPrint"
                text: "طباعة"
                flat: true
                Accessible.name: text
                onClicked: {
                    handOverDialog.close()
                    sheets.printHandOver(vm.lastPassRation(), root.passContractor, vm.lastPassReceived(), false)
                }
            }
        }
    }

    Dialog {
        id: sheetSaveDialog
        objectName: "sheetSaveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "حفظ الكشف في ملف"
        TextField {
            id: sheetPath
            objectName: "sheetPath"
            width: parent.width
            horizontalAlignment: TextInput.AlignLeft
            Accessible.name: "مسار الملف"
        }
        footer: DialogButtonBox {
            Button {
                text: "إلغاء"
                flat: true
                Accessible.name: text
                onClicked: sheetSaveDialog.close()
            }
            Button {
                objectName: "sheetSaveConfirm"
                text: "حفظ"
                flat: true
                Accessible.name: text
                onClicked: {
                    sheetSaveDialog.close()
                    sheets.savePdf(sheetPath.text)
                }
            }
        }
    }

    function _showGranularDeliveryDialog(contractor: var) {
        root.passContractor = contractor
        const dialog = deliveryDialog.createObject(root, { contractor: contractor, rations: vm.rations })
        dialog.confirmed.connect(function (result) { vm.processGranularDelivery(result) })
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.open()
    }
}
