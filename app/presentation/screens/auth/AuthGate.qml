import QtQuick
import QtQuick.Controls
import Sunbulon

// Shows the sign-in place while no user is known, the main screen as soon as
// the backend reports a session, and follows every later change of state.
Item {
    id: root
    objectName: "AuthGate"

    readonly property bool signedIn: gate.signedIn

    AuthGateModel {
        id: gate
        // A signed-out user must not find the agent's screens left open above the gate.
        onUserChanged: if (!signedIn) AppNavigator.closeAll()
    }

    Loader {
        id: place
        objectName: "gatePlace"
        anchors.fill: parent
        sourceComponent: gate.signedIn ? mainScreen : signInPlace
    }

    Component {
        id: mainScreen
        MainScreen {}
    }

    // The sign-in place: the logo and the name until the sign-in screen takes it.
    Component {
        id: signInPlace
        Page {
            objectName: "LoginOrSignUpScreen"
            Column {
                anchors.centerIn: parent
                spacing: AppStyle.padding
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/qt/qml/Sunbulon/assets/logo.svg"
                    sourceSize: Qt.size(160, 160)
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "سنبلون"
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "سنبلون"
                    font.pixelSize: 28
                    font.bold: true
                    Accessible.name: text
                }
            }
        }
    }
}
