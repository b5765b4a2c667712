pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Sunbulon

// Opens screens on top of the main screen and hands their result back.
// See README.md in this folder for how screens use it.
QtObject {
    id: navigator

    // Set once by the application root.
    property StackView stack: null
    readonly property int depth: stack ? stack.depth : 0

    // Open records: { item, onClosed, result }
    property var _open: []

    // Pushes `screen` (a Component or a URL) with `properties`; `onClosed(result)`
    // runs once when it closes: with the value given to close(), or undefined
    // when it was closed otherwise (back, sign-out). Returns the screen item.
    function push(screen: var, properties: var, onClosed: var): var {
        if (!stack)
            return null
        const item = stack.push(screen, properties ? properties : {})
        if (item)
            _open.push({ item: item, onClosed: onClosed ? onClosed : null, result: undefined })
        return item
    }

    // Closes `screen` (the top one when omitted) with `result`.
    function close(screen: var, result: var) {
        if (!stack || stack.depth <= 1)
            return
        const target = screen ? screen : stack.currentItem
        const index = _indexOf(target)
        if (index < 0)
            return
        _open[index].result = result
        // Everything above the screen closes with it.
        while (_open.length > index)
            _closeTop()
    }

    // Closes the top screen without a result.
    function back() {
        close(null, undefined)
    }

    // Closes every pushed screen (each without a result), back to the first one.
    function closeAll() {
        while (_open.length > 0)
            _closeTop()
    }

    // Asks a yes/no question; `onAnswer(yes)` runs once. Closing the dialog
    // without answering counts as no.
    function confirm(title: string, message: string, onAnswer: var, yesText: string, noText: string) {
        if (!stack)
            return
        const component = Qt.createComponent("ConfirmDialog.qml")
        const options = { title: title, message: message }
        if (yesText)
            options.yesText = yesText
        if (noText)
            options.noText = noText
        const dialog = component.createObject(stack.Overlay.overlay, options)
        dialog.answered.connect(function (yes) {
            if (onAnswer)
                onAnswer(yes)
            dialog.destroy()
        })
        dialog.open()
    }

    function _indexOf(item: var): int {
        for (let i = 0; i < _open.length; ++i) {
            if (_open[i].item === item)
                return i
        }
        return -1
    }

    function _closeTop() {
        const record = _open.pop()
        // The screen lives on through its closing transition; its
        // view-models stop here, so that no late answer shows a message.
        ScreenViewModels.screenClosed(record.item)
        if (stack.currentItem === record.item)
            stack.pop()
        if (record.onClosed)
            record.onClosed(record.result)
    }
}
