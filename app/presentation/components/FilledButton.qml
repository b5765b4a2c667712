import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sunbulon

// The main action of a card or a dialog, filled with the house colour. Its
// surface is drawn here: the Material style fills a highlighted button through
// its elevation effect, which the software renderer does not draw at all.
Button {
    id: control

    Material.foreground: "#FFFFFF"
    icon.color: enabled ? "#FFFFFF" : AppStyle.muted
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 44
        radius: height / 2
        color: !control.enabled ? AppStyle.outline
             : control.down ? Qt.darker(AppStyle.seed, 1.3)
             : control.hovered ? Qt.lighter(AppStyle.seed, 1.15)
             : AppStyle.seed
    }
}
