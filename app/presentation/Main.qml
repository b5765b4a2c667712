pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sunbulon

// MyApp: the application root. Dark Material theme from a teal seed, Arabic,
// right to left everywhere; the session gate first, other screens pushed above it.
ApplicationWindow {
    id: app
    objectName: "MyApp"

    width: 420
    height: 780
    visible: true
    title: " سنبلون "

    Material.theme: Material.Dark
    Material.primary: Material.Teal
    Material.accent: Material.Teal
    Material.background: AppStyle.background
    font.family: AppStyle.fontFamily

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    StackView {
        id: stack
        objectName: "appStack"
        anchors.fill: parent
        focus: true
        initialItem: AuthGate {
            id: gate
        }
        Component.onCompleted: AppNavigator.stack = stack

        Keys.onBackPressed: (event) => { event.accepted = stack.depth > 1; AppNavigator.back() }
        Keys.onEscapePressed: (event) => { event.accepted = stack.depth > 1; AppNavigator.back() }
    }

    MessageBarView {
        objectName: "messageBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppStyle.spacing
        // Above the tab bar while the main screen shows.
        anchors.bottomMargin: AppStyle.spacing + (gate.signedIn && stack.depth === 1 ? 72 : 0)
        z: 10
    }

}
