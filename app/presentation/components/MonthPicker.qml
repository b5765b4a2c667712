pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// A month-and-year picker: the year between two arrows and its twelve months,
// those outside [first, last] disabled. `chosen(year, month)` comes once when
// a month is taken; closing without a choice says nothing.
//
// Keyboard: the arrows move the marked month (right to left: the left arrow
// goes forward), up and down by a row, Page Up / Page Down by a year; Enter
// or Space takes the marked month; Escape closes.
Dialog {
    id: root

    property int firstYear: 2020
    property int firstMonth: 1
    property int lastYear: 2020
    property int lastMonth: 1
    // The shown year and the marked month.
    property int year: lastYear
    property int month: lastMonth

    signal chosen(int year, int month)

    readonly property var monthNames: ["كانون الثاني", "شباط", "آذار", "نيسان", "أيار", "حزيران",
                                       "تموز", "آب", "أيلول", "تشرين الأول", "تشرين الثاني", "كانون الأول"]

    function arabicDigits(n: int): string {
        return String(n).replace(/[0-9]/g, d => String.fromCharCode(0x0660 + Number(d)))
    }
    function selectable(y: int, m: int): bool {
        const at = y * 12 + m
        return at >= firstYear * 12 + firstMonth && at <= lastYear * 12 + lastMonth
    }
    // Opens on `y`/`m` (kept within the range).
    function openAt(y: int, m: int) {
        const at = Math.max(firstYear * 12 + firstMonth, Math.min(lastYear * 12 + lastMonth, y * 12 + m))
        year = Math.floor((at - 1) / 12)
        month = at - year * 12
        open()
    }
    // Moves the mark by `months`, across years, never out of the range.
    function moveBy(months: int) {
        const at = year * 12 + month + months
        if (at < firstYear * 12 + firstMonth || at > lastYear * 12 + lastMonth)
            return
        year = Math.floor((at - 1) / 12)
        month = at - year * 12
    }
    function showYear(y: int) {
        if (y < firstYear || y > lastYear)
            return
        year = y
        if (!selectable(year, month))
            month = year === firstYear ? firstMonth : lastMonth
    }
    function take(y: int, m: int) {
        if (!selectable(y, m))
            return
        close()
        chosen(y, m)
    }

    objectName: "monthPicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 400)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: "اختر الشهر والسنة"

    // Drawn here: the software renderer leaves out Material's dialog surface.
    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    onOpened: months.forceActiveFocus()

    // Title and buttons on the dialog's own surface (Material's header and
    // footer bring a darker one of their own).
    header: Label {
        text: root.title
        visible: text !== ""
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: 18
        font.bold: true
        padding: 24
        bottomPadding: 0
        Accessible.name: text
    }

    contentItem: ColumnLayout {
        spacing: AppStyle.spacing

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousYear"
                icon.source: AppStyle.icon("back")
                enabled: root.year > root.firstYear
                focusPolicy: Qt.NoFocus
                Accessible.name: "السنة السابقة"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: root.showYear(root.year - 1)
            }
            Label {
                objectName: "pickerYear"
                text: root.arabicDigits(root.year)
                font.pixelSize: 20
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "nextYear"
                icon.source: AppStyle.icon("back")
                // The back arrow turned round points forward.
                rotation: 180
                enabled: root.year < root.lastYear
                focusPolicy: Qt.NoFocus
                Accessible.name: "السنة التالية"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: root.showYear(root.year + 1)
            }
        }

        GridLayout {
            id: months
            objectName: "pickerMonths"
            Layout.fillWidth: true
            columns: 3
            rowSpacing: 6
            columnSpacing: 6
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: "الأشهر"

            Keys.onPressed: (event) => {
                const forward = root.mirrored ? Qt.Key_Left : Qt.Key_Right
                const backward = root.mirrored ? Qt.Key_Right : Qt.Key_Left
                switch (event.key) {
                case forward: root.moveBy(1); break
                case backward: root.moveBy(-1); break
                case Qt.Key_Down: root.moveBy(3); break
                case Qt.Key_Up: root.moveBy(-3); break
                case Qt.Key_PageDown: root.showYear(root.year + 1); break
                case Qt.Key_PageUp: root.showYear(root.year - 1); break
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Space: root.take(root.year, root.month); break
                default: return
                }
                event.accepted = true
            }

            Repeater {
                model: 12
                AbstractButton {
                    id: cell
                    required property int index
                    readonly property int monthNumber: index + 1
                    readonly property bool marked: root.month === monthNumber
                    objectName: "pickerMonth" + monthNumber
                    text: root.monthNames[index]
                    enabled: root.selectable(root.year, monthNumber)
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: text + " " + root.arabicDigits(root.year)
                    Accessible.selected: marked
                    onClicked: root.take(root.year, monthNumber)

                    background: Rectangle {
                        radius: 22
                        color: cell.marked && cell.enabled ? Qt.darker(AppStyle.primary, 1.8)
                             : cell.down ? AppStyle.card : "transparent"
                        border.width: cell.marked && months.activeFocus ? 2 : 1
                        border.color: cell.marked ? AppStyle.primary : AppStyle.outline
                        opacity: cell.enabled ? 1 : 0.4
                    }
                    contentItem: Label {
                        text: cell.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: cell.enabled ? AppStyle.foreground : AppStyle.muted
                        opacity: cell.enabled ? 1 : 0.5
                        font.bold: cell.marked
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "pickerCancel"
            text: "إلغاء"
            flat: true
            focusPolicy: Qt.NoFocus
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
