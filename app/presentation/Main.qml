pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Sunbulon

// MyApp: the application root. Dark Material theme from a teal seed, Arabic,
// right to left everywhere; the session gate first, other screens pushed above it.
ApplicationWindow {
    id: app
    objectName: "MyApp"

    // Where the agent left the window last time, or a laptop-sized window
    // fitted to the screen on the first run.
    readonly property rect startGeometry: AppSettings.windowStart()
    x: startGeometry.x
    y: startGeometry.y
    width: startGeometry.width
    height: startGeometry.height
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    Component.onCompleted: if (AppSettings.windowWasMaximized()) showMaximized()
    onClosing: AppSettings.saveWindowGeometry(Qt.rect(x, y, width, height), visibility === Window.Maximized)
    title: " سنبلون "

    Material.theme: Material.Dark
    Material.primary: Material.Teal
    Material.accent: Material.Teal
    Material.background: AppStyle.background
    font.family: AppStyle.fontFamily

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // A dialog's backdrop darkens the screen behind it. The style's own dim
    // for the dark theme is a light grey veil (#303030 at 60%) that washes the
    // screen grey; every dialog makes it anew, so each one made is darkened here.
    readonly property color _styleDim: Material.backgroundDimColor
    Connections {
        target: app.Overlay.overlay
        function onChildrenChanged() {
            const items = app.Overlay.overlay.children
            for (let i = 0; i < items.length; ++i) {
                const item = items[i]
                if (item.color !== undefined && Qt.colorEqual(item.color, app._styleDim))
                    item.color = AppStyle.dim
            }
        }
    }

    // Before any screen: password fields keep their names in the accessibility tree.
    PasswordAccessible {}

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

    // Enter presses the focused button, or gives an open dialog its main answer.
    WindowKeys {
        window: app
    }

    // The keyboard's place, drawn around whatever control it reached by Tab.
    FocusRing {
        target: app.activeFocusItem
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
