import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The bar at the head of a screen. The style lifts it with a shadow drawn by
// a shader; the software renderer cannot run that shader, yet it still draws
// the bar into off-screen images several times the bar's size whenever the
// bar changes, which made every screen's opening stall for milliseconds. So
// the bar is flat there, and keeps its shadow wherever the shadow is drawn.
ToolBar {
    Material.elevation: GraphicsInfo.api === GraphicsInfo.Software ? 0 : 4
}
