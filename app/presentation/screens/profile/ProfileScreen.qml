pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Sunbulon

// The agent's own profile: name, phone, agency number and address, printed on
// his receipts. Opens on the load; closes after a successful save.
Page {
    id: root
    objectName: "ProfileScreen"

    title: "تعديل الملف الشخصي"

    // Loads as soon as it is made.
    ProfileViewModel {
        id: form
        services: Services
        messageBar: MessageBar
        onSaved: AppNavigator.close(root, undefined)
    }

    // A 24-unit icon path drawn at any size in one colour. Drawn here rather
    // than taken from the shared icon folder, which holds none of these shapes.
    component PathIcon: Item {
        id: glyph
        required property string path
        property color color: AppStyle.muted
        property real size: AppStyle.iconSize

        implicitWidth: size
        implicitHeight: size

        Shape {
            width: 24
            height: 24
            scale: glyph.size / 24
            transformOrigin: Item.TopLeft
            ShapePath {
                fillColor: glyph.color
                strokeWidth: -1
                PathSvg { path: glyph.path }
            }
        }
    }

    // One labelled text input with its icon, and its message under it.
    component Field: ColumnLayout {
        id: field
        required property string label
        required property string iconPath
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
        RowLayout {
            spacing: AppStyle.spacing
            Layout.fillWidth: true
            PathIcon {
                path: field.iconPath
                color: input.activeFocus ? AppStyle.primary : AppStyle.muted
                Layout.alignment: Qt.AlignVCenter
            }
            TextField {
                id: input
                objectName: field.inputName
                text: field.text
                inputMethodHints: field.inputMethodHints
                horizontalAlignment: TextInput.AlignLeft
                Layout.fillWidth: true
                Accessible.name: field.label
                onTextChanged: field.edited(text)
            }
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
    }

    BusyBody {
        anchors.fill: parent
        busy: form.busy

        Flickable {
            anchors.fill: parent
            contentHeight: fields.implicitHeight + 2 * AppStyle.padding
            clip: true

            ColumnLayout {
                id: fields
                y: AppStyle.padding
                width: Math.min(parent.width - 2 * AppStyle.padding, 560)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: AppStyle.spacing * 2

                PathIcon {
                    objectName: "profileIcon"
                    // account_circle
                    path: "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm0 4c1.93 0 3.5 1.57 3.5 3.5S13.93 13 12 13s-3.5-1.57-3.5-3.5S10.07 6 12 6zm0 14c-2.03 0-4.43-.82-6.14-2.88C7.55 15.8 9.68 15 12 15s4.45.8 6.14 2.12C16.43 19.18 14.03 20 12 20z"
                    color: AppStyle.primary
                    size: 96
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: "بيانات الوكيل"
                    font.pixelSize: 20
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Accessible.name: text
                }

                Field {
                    label: "اسم الوكيل الكامل"
                    iconPath: "M12 12c2.21 0 4-1.79 4-4s-1.79-4-4-4-4 1.79-4 4 1.79 4 4 4zm0 2c-2.67 0-8 1.34-8 4v2h16v-2c0-2.66-5.33-4-8-4z"
                    error: form.fullNameError
                    text: form.fullName
                    inputName: "fullNameField"
                    onEdited: (text) => form.fullName = text
                }
                Field {
                    label: "رقم الهاتف"
                    iconPath: "M6.62 10.79c1.44 2.83 3.76 5.14 6.59 6.59l2.2-2.2c.27-.27.67-.36 1.02-.24 1.12.37 2.33.57 3.57.57.55 0 1 .45 1 1V20c0 .55-.45 1-1 1-9.39 0-17-7.61-17-17 0-.55.45-1 1-1h3.5c.55 0 1 .45 1 1 0 1.25.2 2.45.57 3.57.11.35.03.74-.25 1.02l-2.2 2.2z"
                    error: form.phoneNumberError
                    text: form.phoneNumber
                    inputName: "phoneNumberField"
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    onEdited: (text) => form.phoneNumber = text
                }
                Field {
                    label: "رقم الوكالة"
                    iconPath: "M20 4H4c-1.1 0-2 .9-2 2v12c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V6c0-1.1-.9-2-2-2zm0 14H4V6h16v12zM6 10.5h2v3H6zm5 0h2v3h-2zm5 0h2v3h-2z"
                    error: form.agencyNumberError
                    text: form.agencyNumber
                    inputName: "agencyNumberField"
                    inputMethodHints: Qt.ImhDigitsOnly
                    onEdited: (text) => form.agencyNumber = text
                }
                Field {
                    label: "العنوان (مثال: بغداد - الكرخ)"
                    iconPath: "M12 2C8.13 2 5 5.13 5 9c0 5.25 7 13 7 13s7-7.75 7-13c0-3.87-3.13-7-7-7zm0 9.5c-1.38 0-2.5-1.12-2.5-2.5s1.12-2.5 2.5-2.5 2.5 1.12 2.5 2.5-1.12 2.5-2.5 2.5z"
                    error: form.addressError
                    text: form.address
                    inputName: "addressField"
                    onEdited: (text) => form.address = text
                }

                Button {
                    id: saveButton
                    objectName: "saveProfileButton"
                    text: "حفظ التعديلات"
                    icon.source: AppStyle.icon("save")
                    icon.color: "#FFFFFF"
                    Material.foreground: "#FFFFFF"
                    // Drawn here: the software renderer leaves Material's own button surface out.
                    background: Rectangle {
                        radius: 8
                        color: saveButton.down ? Qt.darker(AppStyle.seed, 1.2) : AppStyle.seed
                    }
                    Layout.fillWidth: true
                    Layout.topMargin: AppStyle.spacing
                    Layout.preferredHeight: 52
                    Accessible.name: text
                    onClicked: form.saveProfile()
                }
            }
        }
    }
}
