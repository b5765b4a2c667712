import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sunbulon

// A rounded, raised surface for one group of content.
Pane {
    id: root

    property color color: AppStyle.card

    padding: AppStyle.padding
    Material.elevation: 2

    background: Rectangle {
        radius: AppStyle.radius
        color: root.color
        border.color: AppStyle.outline
        border.width: 1
    }
}
