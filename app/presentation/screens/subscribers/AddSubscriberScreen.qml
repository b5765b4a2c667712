pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// The family form: registers a new family, or corrects `subscriber` when one
// is given. Closes with true after a save through the main button.
Page {
    id: root
    objectName: "AddSubscriberScreen"

    // The family to correct; nothing to add a new one.
    property var subscriber: null

    title: form.editMode ? "تعديل بيانات المشترك" : "إضافة مشترك جديد"

    AddSubscriberViewModel {
        id: form
        services: Services
        messageBar: MessageBar
        subscriber: root.subscriber
        onFinished: (result) => AppNavigator.close(root, result)
        onDuplicateChanged: if (form.duplicateWarning !== "") duplicateDialog.open()
        // The family that has the card number, in place of this form.
        onOpenFamilyRequested: (family) => {
            AppNavigator.close(root, undefined)
            AppNavigator.push(Qt.resolvedUrl("../subscriber_details/SubscriberDetailsScreen.qml"),
                              { subscriber: family }, null)
        }
    }

    WarningDialog {
        id: duplicateDialog
        objectName: "duplicateCardDialog"
        message: form.duplicateWarning
        goOnText: "حفظ رغم ذلك"
        otherText: "فتح العائلة"
        backText: "رجوع"
        onGoOn: form.saveDespiteDuplicate()
        onOther: form.openDuplicate()
        onBack: form.dropDuplicate()
    }

    // Enter from any field saves, as the main button does (the notes keep
    // their new lines; a focused button is pressed instead).
    Keys.onReturnPressed: if (!form.busy) form.save(true)
    Keys.onEnterPressed: if (!form.busy) form.save(true)

    component Heading: Label {
        font.pixelSize: 16
        font.bold: true
        color: AppStyle.primary
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Layout.topMargin: AppStyle.spacing
        Accessible.name: text
    }

    // One labelled input with its message under it.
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
            objectName: field.inputName + "Error"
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
    }

    Flickable {
        objectName: "formScroll"
        anchors.fill: parent
        contentHeight: fields.implicitHeight + 2 * AppStyle.padding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: fields
            y: AppStyle.padding
            width: Math.min(parent.width - 2 * AppStyle.padding, AppStyle.contentWidth)
            x: (parent.width - width) / 2
            spacing: AppStyle.spacing

            Heading { text: "معلومات رب الأسرة" }
            Field {
                label: "اسم رب الأسرة"
                error: form.nameError
                text: form.name
                inputName: "nameField"
                onEdited: (text) => form.name = text
            }
            Field {
                label: "رقم الهاتف"
                error: form.phoneError
                text: form.phone
                inputName: "phoneField"
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: (text) => form.phone = text
            }
            Field {
                label: "رقم البطاقة التموينية"
                error: form.cardNumberError
                text: form.cardNumber
                inputName: "cardNumberField"
                inputMethodHints: Qt.ImhDigitsOnly
                onEdited: (text) => form.cardNumber = text
            }

            Heading { text: "أفراد الأسرة" }
            Field {
                label: "إجمالي عدد أفراد الأسرة (مع رب الأسرة)"
                error: form.personsError
                text: form.persons
                inputName: "personsField"
                inputMethodHints: Qt.ImhDigitsOnly
                onEdited: (text) => form.persons = text
            }

            Heading { text: "معلومات إضافية" }
            Label {
                text: "ملاحظات (اختياري)"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            TextArea {
                objectName: "notesField"
                text: form.notes
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignLeft
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(implicitHeight, 3 * font.pixelSize * 1.9)
                Accessible.name: "ملاحظات (اختياري)"
                onTextChanged: form.notes = text
                // Tab leaves the notes for the next control rather than typing a tab.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }

            // The status switch: on is active, off is suspended.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.spacing
                spacing: AppStyle.spacing
                IconImage {
                    objectName: "statusIcon"
                    source: AppStyle.icon(form.active ? "check_circle" : "pause_circle")
                    sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                    color: form.active ? "#4CAF50" : AppStyle.warning
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "حالة المشترك"
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "statusText"
                        text: form.active ? "فعال" : "معلق"
                        color: AppStyle.muted
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                }
                Switch {
                    objectName: "statusSwitch"
                    checked: form.active
                    Accessible.name: "حالة المشترك"
                    onToggled: form.active = checked
                }
            }

            // The buttons, or a progress indicator in their place while saving.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.padding
                spacing: AppStyle.spacing
                visible: !form.busy
                Button {
                    id: saveButton
                    objectName: "saveButton"
                    text: form.editMode ? "حفظ التعديلات" : "حفظ المشترك"
                    Layout.fillWidth: true
                    Accessible.name: text
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 4
                        color: saveButton.down ? Qt.darker(AppStyle.primary, 1.2) : Qt.darker(AppStyle.primary, 1.5)
                    }
                    onClicked: form.save(true)
                }
                Button {
                    objectName: "saveAndAddButton"
                    visible: !form.editMode
                    text: "حفظ وإضافة آخر"
                    flat: true
                    Layout.fillWidth: true
                    Accessible.name: text
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 4
                        color: "transparent"
                        border.color: AppStyle.primary
                        border.width: 1
                    }
                    onClicked: form.save(false)
                }
            }
            BusyIndicator {
                objectName: "saveBusy"
                visible: form.busy
                running: form.busy
                Layout.alignment: Qt.AlignHCenter
                Accessible.name: "جاري الحفظ"
            }
        }
    }
}
