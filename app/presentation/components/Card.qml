import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sunbulon

// A rounded, raised surface for one group of content. As a row of a list it
// hides itself while the list keeps it aside for reuse or while it lies wholly
// outside the list's viewport: what is not on screen is not in the
// accessibility tree either (see ListRow.qml).
Pane {
    id: root

    property color color: AppStyle.card

    // True while a list holds this card for reuse.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    readonly property Flickable _view: ListView.view
    visible: !pooled && (!_view || (_view.orientation === ListView.Horizontal
                                    ? x + width > _view.contentX && x < _view.contentX + _view.width
                                    : y + height > _view.contentY && y < _view.contentY + _view.height))

    padding: AppStyle.padding
    Material.elevation: 2

    background: Rectangle {
        radius: AppStyle.radius
        color: root.color
        border.color: AppStyle.outline
        border.width: 1
    }
}
