import QtQuick
import QtQuick.Controls
import Sunbulon

// Shows the sign-in place while no user is known, the main screen as soon as
// the backend reports a session, and follows every later change of state.
Item {
    id: root
    objectName: "AuthGate"

    readonly property bool signedIn: gate.signedIn

    AuthGateViewModel {
        id: gate
        services: Services
        messageBar: MessageBar
        // A signed-out user must not find the agent's screens left open above the gate.
        onUserChanged: if (!gate.signedIn) AppNavigator.closeAll()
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

    Component {
        id: signInPlace
        LoginOrSignUpScreen {}
    }
}
