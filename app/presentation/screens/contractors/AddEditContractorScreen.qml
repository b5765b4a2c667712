pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The contractor form: adds a contractor, or changes `contractor` when one is
// given, with the families he takes goods for. Closes with true after a save.
Page {
    id: root
    objectName: "AddEditContractorScreen"

    // The contractor to change; nothing to add a new one.
    property var contractor: null

    title: form.editMode ? "تعديل متعهد" : "إضافة متعهد"

    AddEditContractorViewModel {
        id: form
        services: Services
        messageBar: MessageBar
        contractor: root.contractor
        onFinished: (result) => AppNavigator.close(root, result)
    }

    header: ScreenHeader {
        screen: root
        title: root.title
        titleObjectName: "formTitle"

        ToolButton {
            objectName: "saveButton"
            icon.source: AppStyle.icon("save")
            enabled: !form.busy
            Accessible.name: "حفظ"
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            onClicked: form.save()
        }
    }

    BusyBody {
        anchors.fill: parent
        busy: form.busy

        Flickable {
            objectName: "formScroll"
            anchors.fill: parent
            contentHeight: fields.implicitHeight + 2 * AppStyle.padding
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: fields
                x: AppStyle.padding
                y: AppStyle.padding
                width: parent.width - 2 * AppStyle.padding
                spacing: AppStyle.spacing

                Label {
                    text: "اسم المتعهد"
                    color: AppStyle.muted
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                }
                TextField {
                    objectName: "nameField"
                    text: form.name
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: "اسم المتعهد"
                    onTextChanged: form.name = text
                }
                Label {
                    objectName: "nameError"
                    text: form.nameError
                    visible: text !== ""
                    color: AppStyle.failure
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }

                Label {
                    text: "اختر العوائل"
                    color: AppStyle.muted
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.topMargin: AppStyle.spacing
                }
                // The chosen families as removable chips; a tap elsewhere in
                // the field opens the drop-down.
                Rectangle {
                    objectName: "familiesField"
                    Layout.fillWidth: true
                    implicitHeight: Math.max(52, chipFlow.implicitHeight + 2 * AppStyle.spacing)
                    radius: 6
                    color: "transparent"
                    border.color: fieldArea.containsMouse ? AppStyle.primary : AppStyle.outline
                    Accessible.role: Accessible.ComboBox
                    Accessible.name: "اختر العوائل"

                    MouseArea {
                        id: fieldArea
                        objectName: "familiesFieldArea"
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.openPicker()
                    }

                    Flow {
                        id: chipFlow
                        anchors.left: parent.left
                        anchors.right: arrow.left
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: AppStyle.spacing
                        spacing: 6
                        Repeater {
                            model: form.chips
                            Rectangle {
                                id: chip
                                required property var modelData
                                required property int index
                                objectName: "chip" + index
                                height: 32
                                width: chipRow.implicitWidth + 8
                                radius: height / 2
                                color: Qt.darker(AppStyle.primary, 2.2)
                                border.color: AppStyle.primary
                                Row {
                                    id: chipRow
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: 4
                                    spacing: 0
                                    Label {
                                        objectName: "chipLabel"
                                        text: chip.modelData.name
                                        leftPadding: 8
                                        rightPadding: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        Accessible.name: text
                                    }
                                    ToolButton {
                                        objectName: "removeChip"
                                        width: 30
                                        height: 30
                                        padding: 4
                                        icon.source: AppStyle.icon("close")
                                        icon.width: 16
                                        icon.height: 16
                                        Accessible.name: "إزالة " + chip.modelData.name
                                        onClicked: form.removeChip(chip.modelData.id)
                                    }
                                }
                            }
                        }
                    }

                    IconImage {
                        id: arrow
                        anchors.right: parent.right
                        anchors.rightMargin: AppStyle.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        source: AppStyle.icon("chevron_left")
                        sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                        rotation: -90
                        color: AppStyle.muted
                    }
                }
            }
        }
    }

    // The drop-down of the families field.
    Dialog {
        id: picker
        objectName: "familiesPicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 360, 480)
        height: parent ? parent.height * 0.8 : 560
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }

        contentItem: ColumnLayout {
            spacing: AppStyle.spacing
            TextField {
                id: searchField
                objectName: "pickerSearch"
                placeholderText: "ابحث..."
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: "ابحث..."
                onTextChanged: form.setPickerSearch(text)
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Label {
                    objectName: "pickerEmpty"
                    anchors.centerIn: parent
                    width: parent.width
                    visible: form.pickerEntries.length === 0
                    text: "لا توجد عوائل غير مرتبطة لعرضها حالياً"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppStyle.muted
                    Accessible.name: text
                }
                ListView {
                    objectName: "pickerList"
                    anchors.fill: parent
                    clip: true
                    model: form.pickerEntries
                    ScrollBar.vertical: ScrollBar {}
                    delegate: CheckDelegate {
                        id: entry
                        required property var modelData
                        required property int index
                        objectName: "pickerEntry" + index
                        background: RowBackground { control: entry }
                        width: ListView.view.width
                        checked: form.pickRevision >= 0 && form.isPicked(modelData.id)
                        Accessible.name: modelData.name
                        onToggled: form.setPicked(modelData.id, checked)
                        contentItem: Column {
                            spacing: 0
                            Label {
                                width: parent.width
                                text: entry.modelData.name
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Label {
                                width: parent.width
                                text: "رقم البطاقة: " + entry.modelData.card
                                color: AppStyle.muted
                                font.pixelSize: 13
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                    }
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "pickerCancel"
                text: "إلغاء"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "pickerConfirm"
                text: "موافق"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: form.confirmPicker()
    }

    function openPicker() {
        form.openPicker()
        searchField.text = ""
        picker.open()
    }
}
