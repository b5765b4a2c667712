pragma Singleton
import QtQuick
import QtQuick.Controls.Material

// Colours and sizes shared by every screen: the dark Material theme from a
// teal seed, and the colours of the message bar.
QtObject {
    readonly property color seed: "#009688"            // teal
    readonly property color primary: Material.color(Material.Teal, Material.Shade300)
    readonly property color background: "#121413"
    readonly property color surface: "#1C2120"
    readonly property color card: "#232A29"
    readonly property color outline: "#3A4543"
    readonly property color foreground: "#E1E3E2"
    readonly property color muted: "#A9B4B2"

    // Message bar: red failure, green success, orange refusal or warning, and the default.
    readonly property color failure: "#D32F2F"
    readonly property color success: "#2E7D32"
    readonly property color warning: "#EF6C00"
    // Behind an open dialog: the screen darkened, never veiled grey.
    readonly property color dim: "#8c000000"
    readonly property color notice: "#323836"
    readonly property color barText: "#FFFFFF"

    readonly property int spacing: 8
    readonly property int padding: 16
    readonly property int radius: 12
    readonly property int iconSize: 24
    // Lists and forms stop widening here and stay centred on a wide window.
    readonly property int contentWidth: 840

    readonly property string fontFamily: "Exo2"

    function icon(name: string): url {
        return Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/assets/icons/" + name + ".svg")
    }
}
