import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T

// The background of a tappable row or tab (ItemDelegate, CheckDelegate,
// TabButton): the style's tint while it is hovered, focused or pressed,
// stronger while pressed. The style's own background rests on a ripple shaped
// as a circle as wide as the control's diagonal; the software renderer paints
// that circle into a new image every time a control is made or resized
// (2.5 MB and milliseconds of painting for a full-width row), which stalled
// long lists and pages of rows.
Rectangle {
    // Set by the row; still null while the row's first bindings run.
    required property T.AbstractButton control

    readonly property color _tint: control ? control.Material.rippleColor : "transparent"

    implicitHeight: control ? control.Material.delegateHeight : 48
    color: !control || !control.enabled ? "transparent"
         : control.down ? Qt.rgba(_tint.r, _tint.g, _tint.b, Math.min(1, 2 * _tint.a))
         : control.hovered || control.visualFocus ? _tint
         : control.highlighted ? control.Material.listHighlightColor
         : "transparent"
}
