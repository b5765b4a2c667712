pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// Sign-in and sign-up in one form, shown by the session gate while no agent is
// signed in. The gate replaces it with the main screen when a session arrives.
Page {
    id: root
    objectName: "LoginOrSignUpScreen"

    readonly property bool signUp: vm.mode === LoginOrSignUpViewModel.SignUp

    LoginOrSignUpViewModel {
        id: vm
        services: Services
        messageBar: MessageBar
        settings: AppSettings
        onConfirmationRequested: confirmation.open()
    }

    // Enter in either field sends the form, as the main button does.
    Keys.onReturnPressed: if (!vm.busy) vm.submit()
    Keys.onEnterPressed: if (!vm.busy) vm.submit()

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 2 * AppStyle.padding)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: form
            width: Math.min(flick.width - 2 * 24, 420)
            x: (flick.width - width) / 2
            y: Math.max(AppStyle.padding, (flick.contentHeight - implicitHeight) / 2)
            spacing: AppStyle.padding

            // The logo over a white, blurred copy of itself.
            Item {
                id: logo
                objectName: "logo"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 168
                Layout.preferredHeight: 168
                Accessible.role: Accessible.Graphic
                Accessible.name: "سنبلون"

                LogoGlow {
                    objectName: "logoGlow"
                    anchors.fill: logo
                    source: "qrc:/qt/qml/Sunbulon/assets/logo.svg"
                    radius: 20
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
                Image {
                    anchors.centerIn: parent
                    width: 128
                    height: 128
                    source: "qrc:/qt/qml/Sunbulon/assets/logo.svg"
                    sourceSize: Qt.size(256, 256)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
            }

            Label {
                objectName: "title"
                Layout.fillWidth: true
                text: root.signUp ? "إنشاء حساب وكيل جديد" : "تسجيل دخول الوكيل"
                font.pixelSize: 24
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            AuthField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                label: "البريد الإلكتروني"
                iconName: "email"
                error: vm.emailError
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: vm.email
                onEdited: (value) => vm.email = value
            }

            AuthField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                label: "كلمة المرور"
                iconName: "lock"
                error: vm.passwordError
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: vm.password
                onEdited: (value) => vm.password = value
            }

            // Consent to the terms and the privacy policy, sign-up only.
            RowLayout {
                objectName: "consentLine"
                visible: root.signUp
                Layout.fillWidth: true
                spacing: 0

                CheckBox {
                    objectName: "termsCheckBox"
                    checked: vm.termsAccepted
                    onToggled: vm.termsAccepted = checked
                    Accessible.name: "أوافق على شروط الخدمة وسياسة الخصوصية"
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "أوافق على "
                    }
                    LinkLabel {
                        objectName: "termsLink"
                        text: "شروط الخدمة"
                        onActivated: AppNavigator.push(Qt.resolvedUrl("../legal/TermsOfServiceScreen.qml"), {}, null)
                    }
                    Label {
                        text: " و "
                    }
                    LinkLabel {
                        objectName: "privacyLink"
                        text: "سياسة الخصوصية"
                        onActivated: AppNavigator.push(Qt.resolvedUrl("../legal/PrivacyPolicyScreen.qml"), {}, null)
                    }
                }
            }

            // The main button (accent background, white text); a progress
            // indicator takes its place while a request runs.
            Item {
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 52

                Button {
                    id: submitButton
                    anchors.fill: parent
                    visible: !vm.busy
                    text: root.signUp ? "إنشاء حساب" : "دخول"
                    Accessible.name: text
                    onClicked: vm.submit()
                    contentItem: Label {
                        text: submitButton.text
                        color: "white"
                        font.pixelSize: 17
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 10
                        color: submitButton.down ? Qt.darker(AppStyle.seed, 1.25) : AppStyle.seed
                    }
                }
                BusyIndicator {
                    objectName: "submitBusy"
                    anchors.centerIn: parent
                    height: parent.height
                    width: height
                    running: vm.busy
                    visible: vm.busy
                    Accessible.name: "جاري التحميل"
                }
            }

            Button {
                objectName: "switchModeButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: root.signUp ? "لديك حساب بالفعل؟ تسجيل الدخول" : "ليس لديك حساب؟ إنشاء حساب جديد"
                Material.foreground: AppStyle.primary
                Accessible.name: text
                onClicked: vm.switchMode()
            }

            Button {
                objectName: "supportButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: "تواصل مع الدعم الفني"
                icon.source: AppStyle.icon("support_agent")
                Material.foreground: AppStyle.muted
                Accessible.name: text
                onClicked: vm.contactSupport()
            }

            Label {
                objectName: "noticeLine"
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.spacing
                visible: text.length > 0
                text: AppSettings.signinNotice
                color: AppStyle.muted
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.name: text
            }
        }
    }

    // After a sign-up that waits for its confirmation link. Only its button closes it.
    Dialog {
        id: confirmation
        objectName: "confirmationDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 420)
        modal: true
        closePolicy: Popup.CloseOnEscape
        onClosed: vm.confirmationClosed()

        // Drawn here rather than by the style's elevation effect, which not
        // every scene-graph backend can show.
        background: Rectangle {
            color: AppStyle.card
            radius: 16
            border.color: AppStyle.outline
        }

        header: ColumnLayout {
            spacing: AppStyle.spacing
            IconImage {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                source: AppStyle.icon("email")
                sourceSize: Qt.size(48, 48)
                color: AppStyle.primary
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: "تفعيل البريد الإلكتروني"
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        contentItem: Label {
            text: "تم إنشاء حسابك بنجاح. لقد أرسلنا رابط تفعيل إلى بريدك الإلكتروني. يرجى الضغط على الرابط لتفعيل حسابك ثم العودة لتسجيل الدخول."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.name: text
        }
        footer: DialogButtonBox {
            background: null
            Button {
                objectName: "confirmationOk"
                text: "حسناً"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    // A text field with its icon at the start and its message underneath.
    component AuthField: ColumnLayout {
        id: fieldRoot
        property string label
        property string iconName
        property string error
        property alias text: input.text
        property alias echoMode: input.echoMode
        property alias inputMethodHints: input.inputMethodHints
        signal edited(string value)
        signal accepted()
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: fieldRoot.label
            color: input.activeFocus ? AppStyle.primary : AppStyle.muted
            font.pixelSize: 13
        }
        TextField {
            id: input
            objectName: fieldRoot.objectName + "Input"
            Layout.fillWidth: true
            // Room for the icon at the start of the line (the right, in Arabic).
            readonly property int iconRoom: 12 + AppStyle.iconSize + 8
            leftPadding: input.mirrored ? 12 : input.iconRoom
            rightPadding: input.mirrored ? input.iconRoom : 12
            Accessible.name: fieldRoot.label
            // The name a password field keeps in the accessibility tree (PasswordAccessible).
            readonly property string accessibleName: fieldRoot.label
            onTextEdited: fieldRoot.edited(text)
            onAccepted: fieldRoot.accepted()

            IconImage {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                source: AppStyle.icon(fieldRoot.iconName)
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: input.activeFocus ? AppStyle.primary : AppStyle.muted
            }
        }
        Label {
            objectName: fieldRoot.objectName + "Error"
            Layout.fillWidth: true
            visible: fieldRoot.error.length > 0
            text: fieldRoot.error
            color: Material.color(Material.Red, Material.Shade300)
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }

    // Underlined text in the accent colour that opens a page.
    component LinkLabel: Label {
        id: link
        signal activated()
        color: AppStyle.primary
        font.underline: true
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: link.activated()
        TapHandler {
            onTapped: link.activated()
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
