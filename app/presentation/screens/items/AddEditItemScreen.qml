pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// The material form: adds a material, or edits `item` when one is given. The
// save button of the title bar is its only save control.
Page {
    id: root
    objectName: "AddEditItemScreen"

    // The material to edit; nothing to add a new one.
    property var item: null

    title: form.title

    AddEditItemViewModel {
        id: form
        services: Services
        messageBar: MessageBar
        item: root.item
        onSaved: AppNavigator.close(root, undefined)
    }

    // Enter from any field saves, as the title bar's save does.
    Keys.onReturnPressed: form.saveItem()
    Keys.onEnterPressed: form.saveItem()

    // One labelled text input with its message under it.
    component Field: ColumnLayout {
        id: field
        required property string label
        required property string error
        required property string text
        property string inputName
        property int inputMethodHints: Qt.ImhNone
        signal edited(string text)

        Layout.fillWidth: true
        spacing: 2
        Label {
            text: field.label
            color: AppStyle.muted
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
        }
        TextField {
            objectName: field.inputName
            text: field.text
            inputMethodHints: field.inputMethodHints
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Accessible.name: field.label
            onTextChanged: field.edited(text)
        }
        Label {
            text: field.error
            visible: field.error !== ""
            color: AppStyle.failure
            font.pixelSize: 12
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
    }

    header: ScreenHeader {
        screen: root
        title: root.title
        ToolButton {
            objectName: "saveButton"
            icon.source: AppStyle.icon("save")
            Accessible.name: "حفظ"
            ToolTip.text: "حفظ"
            ToolTip.visible: hovered
            onClicked: form.saveItem()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: fields.implicitHeight + 2 * AppStyle.padding
        clip: true

        ColumnLayout {
            id: fields
            y: AppStyle.padding
            width: Math.min(parent.width - 2 * AppStyle.padding, AppStyle.contentWidth)
            x: (parent.width - width) / 2
            spacing: AppStyle.spacing

            Field {
                label: "اسم المادة"
                error: form.nameError
                text: form.name
                inputName: "nameField"
                onEdited: (text) => form.name = text
            }
            Field {
                label: "حصة الفرد"
                error: form.adultQuotaError
                text: form.adultQuota
                inputName: "adultQuotaField"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onEdited: (text) => form.adultQuota = text
            }
            Field {
                label: "وحدة القياس (مثال: كيلو، لتر، علبة)"
                error: form.unitError
                text: form.unit
                inputName: "unitField"
                onEdited: (text) => form.unit = text
            }
        }
    }
}
