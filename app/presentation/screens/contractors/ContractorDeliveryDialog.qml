pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// Delivery through a contractor: the agent picks a ration and ticks, family
// by family, the materials handed over, each with the family's quantity.
// What each family already received is ticked and locked. "تحديد الكل" on
// each family's panel and one above all of them show whether none, some or
// all of the boxes left are ticked, and set them all to one value.
// `confirmed(result)` comes once, when the agent confirms.
Dialog {
    id: root
    objectName: "contractorDeliveryDialog"

    property var contractor
    property var rations: []
    signal confirmed(var result)

    // Ids of the families whose panel is open; kept while the dialog is.
    property var openPanels: ({})
    property int openRevision: 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 560)
    height: parent ? parent.height * 0.88 : 600
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    ContractorDeliveryViewModel {
        id: vm
        services: Services
        messageBar: MessageBar
        contractor: root.contractor
        rations: root.rations
    }

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    header: Label {
        objectName: "deliveryTitle"
        text: vm.title
        font.pixelSize: 18
        font.bold: true
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        padding: AppStyle.padding
        Accessible.name: text
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing

        ComboBox {
            id: rationBox
            objectName: "rationCombo"
            Layout.fillWidth: true
            model: vm.rationLabels
            currentIndex: vm.rationIndex
            displayText: currentIndex < 0 ? "1. اختر الحصة أولاً" : currentText
            Accessible.name: displayText
            onActivated: (index) => vm.chooseRation(index)
        }

        BusyIndicator {
            objectName: "deliveryBusy"
            Layout.alignment: Qt.AlignHCenter
            running: vm.busy
            visible: vm.busy
            Accessible.name: "جاري التحميل"
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppStyle.outline
            visible: vm.rationIndex >= 0 && !vm.busy
        }

        Label {
            objectName: "rationClosedText"
            Layout.fillWidth: true
            visible: vm.chosenClosed
            text: "هذه الحصة مغلقة. أعد فتحها أولاً من تفاصيلها."
            color: AppStyle.warning
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }

        Label {
            objectName: "loadError"
            Layout.fillWidth: true
            visible: !vm.busy && vm.loadError !== ""
            text: vm.loadError
            color: AppStyle.failure
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }

        Label {
            objectName: "fullyDeliveredText"
            Layout.fillWidth: true
            visible: vm.rationIndex >= 0 && !vm.busy && vm.fullyDelivered
            text: "تم تسليم هذه الحصة بالكامل."
            color: Material.color(Material.Green, Material.Shade400)
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Accessible.name: text
        }

        CheckBox {
            objectName: "selectAllFamilies"
            visible: familyList.visible
            text: "تحديد الكل"
            tristate: true
            enabled: vm.allEnabled
            checkState: vm.allState
            nextCheckState: function () {
                vm.toggleAll()
                return vm.allState
            }
            Accessible.name: "تحديد الكل لجميع العوائل"
            Layout.fillWidth: true
        }

        ListView {
            id: familyList
            objectName: "deliveryFamilies"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: vm.rationIndex >= 0 && !vm.busy && vm.loadError === ""
            clip: true
            spacing: 4
            model: vm.families
            ScrollBar.vertical: ScrollBar {}

            delegate: Column {
                id: panel
                required property var modelData
                required property int index
                readonly property bool open: root.openRevision >= 0 && root.openPanels[modelData.id] === true

                objectName: "familyPanel" + index
                width: ListView.view.width

                ItemDelegate {
                    objectName: "panelHeader"
                    width: parent.width
                    Accessible.name: panel.modelData.name
                    onClicked: root.togglePanel(panel.modelData.id)
                    contentItem: RowLayout {
                        spacing: AppStyle.spacing
                        // The family's own "تحديد الكل", without opening its panel.
                        CheckBox {
                            objectName: "selectFamily"
                            tristate: true
                            enabled: vm.revision >= 0 && vm.familyEnabled(panel.modelData.id)
                            checkState: vm.revision >= 0 ? vm.familyState(panel.modelData.id) : Qt.Unchecked
                            nextCheckState: function () {
                                vm.toggleFamily(panel.modelData.id)
                                return vm.familyState(panel.modelData.id)
                            }
                            Accessible.name: "تحديد الكل: " + panel.modelData.name
                            ToolTip.text: "تحديد الكل"
                            ToolTip.visible: hovered
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                text: panel.modelData.name
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label {
                                text: "رقم البطاقة: " + panel.modelData.card
                                color: AppStyle.muted
                                font.pixelSize: 13
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                        }
                        IconImage {
                            source: AppStyle.icon("chevron_left")
                            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                            color: AppStyle.muted
                            rotation: panel.open ? -90 : 0
                        }
                    }
                    background: Rectangle {
                        radius: AppStyle.radius / 2
                        color: AppStyle.card
                        border.color: AppStyle.outline
                    }
                }

                Repeater {
                    model: panel.open ? vm.items : []
                    CheckDelegate {
                        id: box
                        required property var modelData
                        required property int index
                        objectName: "itemBox" + index
                        background: RowBackground { control: box }
                        width: panel.width
                        text: modelData.name
                        // The family's quantity at the row's far end.
                        readonly property string quantity: vm.quantityText(panel.modelData.id, modelData.id)
                        contentItem: RowLayout {
                            spacing: AppStyle.spacing
                            Label {
                                text: box.text
                                color: box.enabled ? AppStyle.foreground : AppStyle.muted
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            Label {
                                objectName: "itemQuantity"
                                // A left-to-right mark first: the number reads left to right.
                                text: "\u200E" + box.quantity
                                color: box.enabled ? AppStyle.foreground : AppStyle.muted
                                font.bold: true
                            }
                            // The tick box's place, at the row's end.
                            Item {
                                implicitWidth: box.indicator ? box.indicator.width : 0
                            }
                        }
                        readonly property bool locked: vm.revision >= 0 && vm.isLocked(panel.modelData.id, modelData.id)
                        checked: vm.revision >= 0 && vm.isTicked(panel.modelData.id, modelData.id)
                        enabled: !locked
                        Accessible.name: text + "، " + quantity
                        onToggled: vm.setTicked(panel.modelData.id, modelData.id, checked)
                    }
                }
            }
        }

        Item {
            // Keeps the buttons at the foot before a ration is chosen.
            Layout.fillHeight: !familyList.visible
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "deliveryCancel"
            text: "إلغاء"
            flat: true
            Accessible.name: text
            onClicked: root.close()
        }
        Button {
            objectName: "deliveryConfirm"
            text: "تأكيد التسليم"
            icon.source: AppStyle.icon("check_circle")
            enabled: vm.canConfirm
            flat: true
            Accessible.name: text
            onClicked: {
                const result = vm.result()
                root.close()
                root.confirmed(result)
            }
        }
    }

    function togglePanel(id: string) {
        const panels = openPanels
        panels[id] = panels[id] !== true
        openPanels = panels
        openRevision++
    }
}
