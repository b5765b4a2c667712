import QtQuick
import QtQuick.Controls
import Sunbulon

// A tappable row of a list. A list that reuses its rows keeps the rows it has
// scrolled past or filtered out aside, undrawn but still "visible" to the
// accessibility tree: a screen reader would read a family that is not there.
// The row hides itself while it is kept aside or lies wholly outside the
// list's viewport (rows built ahead of scrolling), so the tree holds only the
// rows on screen. Its background is RowBackground (see there why).
ItemDelegate {
    id: row

    // True while the list holds this row for reuse.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    readonly property Flickable _view: ListView.view
    visible: !pooled && (!_view || (_view.orientation === ListView.Horizontal
                                    ? x + width > _view.contentX && x < _view.contentX + _view.width
                                    : y + height > _view.contentY && y < _view.contentY + _view.height))

    background: RowBackground { control: row }
}
