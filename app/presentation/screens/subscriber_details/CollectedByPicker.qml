pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// Who collected: the head of household, chosen afresh at every opening so
// that Enter alone confirms; one of the family's collectors (one past its
// date is offered, with a warning); or another person, whose name is then
// required.
ColumnLayout {
    id: picker
    objectName: "collectedByPicker"

    // The family's collectors; none: the head or another person only.
    property FamilyCollectorsViewModel collectors: null
    property color warningColor: AppStyle.failure
    // "head", "other", or the id of the collector chosen.
    property string choice: "head"

    readonly property var _list: picker.collectors ? picker.collectors.collectors : []
    readonly property bool valid: choice !== "other" || otherName.text.trim() !== ""
    // As the view-model's confirmation takes it.
    readonly property var collectedBy: choice === "head" ? { kind: "head" }
                                       : choice === "other" ? { kind: "other", name: otherName.text.trim() }
                                       : { kind: "collector", collectorId: choice, name: _nameOf(choice) }

    function reset() {
        choice = "head"
        otherName.text = ""
    }
    function _nameOf(id: string): string {
        for (let i = 0; i < _list.length; ++i)
            if (_list[i].id === id)
                return _list[i].name
        return ""
    }

    spacing: 0

    Label {
        text: "من استلم الحصة؟"
        font.bold: true
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }
    RadioButton {
        objectName: "collectedByHead"
        text: "رب الأسرة"
        checked: picker.choice === "head"
        Accessible.name: text
        onClicked: picker.choice = "head"
    }
    Repeater {
        model: picker._list
        delegate: ColumnLayout {
            id: option
            required property var modelData
            required property int index
            spacing: 0
            Layout.fillWidth: true
            RadioButton {
                objectName: "collectedByCollector" + option.index
                text: option.modelData.label
                checked: picker.choice === option.modelData.id
                Accessible.name: text + (option.modelData.expired ? " انتهت صلاحية التخويل" : "")
                onClicked: picker.choice = option.modelData.id
            }
            Label {
                objectName: "collectorExpiredWarning" + option.index
                visible: option.modelData.expired
                text: "انتهت صلاحية التخويل في " + option.modelData.validUntilText
                color: picker.warningColor
                font.pixelSize: 12
                font.bold: true
                leftPadding: 40
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
    }
    RadioButton {
        objectName: "collectedByOther"
        text: "شخص آخر"
        checked: picker.choice === "other"
        Accessible.name: text
        onClicked: {
            picker.choice = "other"
            otherName.forceActiveFocus()
        }
    }
    TextField {
        id: otherName
        objectName: "otherCollectorName"
        visible: picker.choice === "other"
        placeholderText: "اسم المستلم"
        horizontalAlignment: TextInput.AlignLeft
        Layout.fillWidth: true
        Accessible.name: "اسم المستلم"
    }
}
