pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// A calendar for one day between `minimumDay` and `maximumDay`, days written
// as yyyy-MM-dd text (which also orders them). Open it with openAt(day);
// `picked(day)` comes when the agent confirms a day, nothing when he cancels.
//
// Keyboard: the arrows move the day (a week up and down; left is the next
// day, right to left), PageUp / PageDown the month, Enter picks, Escape
// cancels. Days outside the bounds are shown disabled and months outside them
// cannot be reached.
Dialog {
    id: root
    objectName: "datePickerDialog"

    property string minimumDay: "2020-01-01"
    property string maximumDay: root._today()
    signal picked(string day)

    // The highlighted day, and the month on show.
    property string currentDay: ""
    property int shownYear: 2020
    property int shownMonth: 1 // 1 to 12

    // The month names read in Iraq, and the week from Saturday.
    readonly property var monthNames: ["كانون الثاني", "شباط", "آذار", "نيسان", "أيار", "حزيران",
                                       "تموز", "آب", "أيلول", "تشرين الأول", "تشرين الثاني", "كانون الأول"]
    readonly property var dayNames: ["السبت", "الأحد", "الاثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"]

    readonly property string monthTitle: monthNames[shownMonth - 1] + " " + shownYear
    readonly property bool canGoBack: _monthKey(shownYear, shownMonth) > minimumDay.substring(0, 7)
    readonly property bool canGoForward: _monthKey(shownYear, shownMonth) < maximumDay.substring(0, 7)

    function openAt(day: string) {
        currentDay = _clamp(day === "" ? _today() : day)
        shownYear = parseInt(currentDay.substring(0, 4))
        shownMonth = parseInt(currentDay.substring(5, 7))
        open()
    }

    // Moves the highlight by `days`, staying within the bounds.
    function moveDay(days: int) {
        const d = _dateOf(currentDay)
        d.setDate(d.getDate() + days)
        _highlight(_clamp(_text(d)))
    }

    // Shows the month `months` away, highlighting the same day of it (its last
    // day when shorter), within the bounds.
    function moveMonth(months: int) {
        const total = shownYear * 12 + (shownMonth - 1) + months
        const y = Math.floor(total / 12)
        const m = total % 12 + 1
        const key = _monthKey(y, m)
        if (key < minimumDay.substring(0, 7) || key > maximumDay.substring(0, 7))
            return
        const day = Math.min(parseInt(currentDay.substring(8, 10)), _daysIn(y, m))
        _highlight(_clamp(_monthKey(y, m) + "-" + _two(day)))
    }

    function pickCurrent() {
        if (currentDay === "")
            return
        const day = currentDay
        close()
        picked(day)
    }

    function _highlight(day: string) {
        currentDay = day
        shownYear = parseInt(day.substring(0, 4))
        shownMonth = parseInt(day.substring(5, 7))
    }
    function _two(n: int): string { return (n < 10 ? "0" : "") + n }
    function _monthKey(y: int, m: int): string { return y + "-" + _two(m) }
    function _text(d): string { return d.getFullYear() + "-" + _two(d.getMonth() + 1) + "-" + _two(d.getDate()) }
    // Noon: a day never slips into its neighbour across a change of clock.
    function _dateOf(day: string) {
        return new Date(parseInt(day.substring(0, 4)), parseInt(day.substring(5, 7)) - 1,
                        parseInt(day.substring(8, 10)), 12)
    }
    function _today(): string { return _text(new Date()) }
    function _daysIn(y: int, m: int): int { return new Date(y, m, 0, 12).getDate() }
    function _clamp(day: string): string {
        if (day < minimumDay)
            return minimumDay
        if (day > maximumDay)
            return maximumDay
        return day
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 360, 380)
    modal: true
    focus: true
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: AppStyle.surface
        radius: AppStyle.radius
        border.color: AppStyle.outline
    }

    header: Label {
        text: "اختر تاريخ استلام الحصة"
        padding: 16
        bottomPadding: 4
        font.pixelSize: 16
        font.bold: true
        horizontalAlignment: Text.AlignLeft
        Accessible.name: text
    }

    contentItem: FocusScope {
        id: body
        focus: true
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Left: root.moveDay(1); break
            case Qt.Key_Right: root.moveDay(-1); break
            case Qt.Key_Up: root.moveDay(-7); break
            case Qt.Key_Down: root.moveDay(7); break
            case Qt.Key_PageUp: root.moveMonth(-1); break
            case Qt.Key_PageDown: root.moveMonth(1); break
            case Qt.Key_Return:
            case Qt.Key_Enter: root.pickCurrent(); break
            default: return
            }
            event.accepted = true
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 6

            Label {
                objectName: "datePickerSelected"
                text: root.currentDay
                font.pixelSize: 22
                font.bold: true
                color: AppStyle.primary
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }

            RowLayout {
                Layout.fillWidth: true
                // The earlier month sits on the right, where a right-to-left week begins.
                ToolButton {
                    objectName: "datePreviousMonth"
                    text: "→"
                    enabled: root.canGoBack
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "الشهر السابق"
                    ToolTip.text: "الشهر السابق"
                    ToolTip.visible: hovered
                    onClicked: root.moveMonth(-1)
                }
                Label {
                    objectName: "dateMonthTitle"
                    text: root.monthTitle
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                ToolButton {
                    objectName: "dateNextMonth"
                    text: "←"
                    enabled: root.canGoForward
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "الشهر التالي"
                    ToolTip.text: "الشهر التالي"
                    ToolTip.visible: hovered
                    onClicked: root.moveMonth(1)
                }
            }

            GridLayout {
                id: grid
                columns: 7
                rowSpacing: 2
                columnSpacing: 2
                Layout.fillWidth: true

                // Blank cells before the 1st: the month's first weekday counted from Saturday.
                readonly property int lead: (new Date(root.shownYear, root.shownMonth - 1, 1, 12).getDay() + 1) % 7
                readonly property int days: root._daysIn(root.shownYear, root.shownMonth)

                Repeater {
                    model: root.dayNames
                    Label {
                        required property string modelData
                        text: modelData
                        font.pixelSize: 11
                        color: AppStyle.muted
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideNone
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Accessible.name: text
                    }
                }

                Repeater {
                    model: 42
                    AbstractButton {
                        id: cell
                        required property int index
                        readonly property int dayNumber: index - grid.lead + 1
                        readonly property bool inMonth: dayNumber >= 1 && dayNumber <= grid.days
                        readonly property string day: inMonth ? root._monthKey(root.shownYear, root.shownMonth) + "-" + root._two(dayNumber) : ""
                        readonly property bool current: inMonth && day === root.currentDay

                        objectName: inMonth ? "dateDay_" + day : ""
                        visible: inMonth || index < 35 || grid.lead + grid.days > 35
                        enabled: inMonth && day >= root.minimumDay && day <= root.maximumDay
                        focusPolicy: Qt.NoFocus
                        text: inMonth ? String(dayNumber) : ""
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 36
                        Accessible.role: Accessible.Button
                        Accessible.name: inMonth ? dayNumber + " " + root.monthTitle : ""
                        Accessible.ignored: !inMonth

                        background: Rectangle {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, parent.height)
                            height: width
                            radius: width / 2
                            color: cell.current ? AppStyle.seed : (cell.hovered && cell.enabled ? AppStyle.outline : "transparent")
                        }
                        contentItem: Label {
                            text: cell.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.bold: cell.current
                            color: cell.current ? "#FFFFFF" : (cell.enabled ? AppStyle.foreground : Qt.darker(AppStyle.muted, 1.8))
                        }
                        onClicked: root.currentDay = day
                        onDoubleClicked: {
                            root.currentDay = day
                            root.pickCurrent()
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "datePickerCancel"
            text: "إلغاء"
            flat: true
            focusPolicy: Qt.NoFocus
            Accessible.name: text
            onClicked: root.close()
        }
        Button {
            objectName: "datePickerConfirm"
            text: "موافق"
            flat: true
            focusPolicy: Qt.NoFocus
            Accessible.name: text
            onClicked: root.pickCurrent()
        }
    }
}
