pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The families tab: the list with its five filters and search, the add
// button, printing, and what a tap on a family does (view, edit, remove).
Page {
    id: root
    objectName: "SubscribersScreen"
    title: "قائمة العوائل"

    readonly property var filterLabels: ["الكل", "المستلمون", "غير المستلمين", "المديونين", "المحجوبين"]

    // The keyboard moved through the results (Up, Down): the list's current
    // row is highlighted and Enter in the search field opens it. Typing ends it.
    property bool keyed: false

    // A wide window lists the families as a table: persons, phone, debt and
    // how far each got with the latest ration, beside the name.
    readonly property bool wide: width >= SubscriberColumnsStyle.wideFrom
    onWideChanged: if (wide) vm.followRationStates()

    // The counter's path: the search field holds the focus whenever the tab
    // shows, and back from a family its text is selected, so the next card
    // typed replaces it.
    function takeFocus() {
        search.forceActiveFocus(Qt.OtherFocusReason)
        search.selectAll()
    }
    function moveHighlight(step) {
        if (!list.visible || list.count === 0)
            return
        if (!keyed) {
            keyed = true
            list.currentIndex = step > 0 ? 0 : list.count - 1
        } else {
            list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
        }
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }
    function openFromSearch() {
        if (!list.visible)
            return
        if (list.count === 1)
            vm.tap(0)
        else if (keyed && list.currentIndex >= 0 && list.currentIndex < list.count)
            vm.tap(list.currentIndex)
    }

    // Once the tab's loader has placed the screen in the window.
    Timer {
        interval: 0
        running: true
        onTriggered: root.takeFocus()
    }
    // Shown again: a page pushed above it (a family's) was closed. The stack
    // gives the focus to its own item once the closing has ended, so the
    // field takes it back then.
    Connections {
        target: AppNavigator.stack
        function onBusyChanged() {
            if (!AppNavigator.stack.busy && root.visible)
                root.takeFocus()
        }
    }

    // The family page is compiled in the background while the list shows, so
    // the first family opened in a run opens as quickly as the next ones.
    readonly property Component _familyPage: Qt.createComponent("../subscriber_details/SubscriberDetailsScreen.qml",
                                                                Component.Asynchronous)

    SubscribersViewModel {
        id: vm
        objectName: "familiesModel"
        services: Services
        messageBar: MessageBar
        navigation: NavigationProvider
        onDetailsRequested: (subscriber) => AppNavigator.push(Qt.resolvedUrl("../subscriber_details/SubscriberDetailsScreen.qml"),
                                                              { subscriber: subscriber }, null)
        onEditRequested: (subscriber) => AppNavigator.push(Qt.resolvedUrl("AddSubscriberScreen.qml"),
                                                           { subscriber: subscriber },
                                                           function (result) { vm.editFormClosed(result) })
        onDeleteRequested: (subscriber, question) => {
            deleteDialog.subscriber = subscriber
            deleteDialog.message = question
            deleteDialog.open()
        }
        onSaveRequested: (suggestedPath) => {
            savePath.text = suggestedPath
            saveDialog.open()
        }
    }

    // Cards with a code for the families shown (the current filter and search).
    FamilyCardPrinter {
        id: cardPrinter
        services: Services
        messageBar: MessageBar
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: AppStyle.padding
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "importListButton"
                icon.source: AppStyle.icon("file_upload")
                Accessible.name: "استيراد العوائل من ملف"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: AppNavigator.push(Qt.resolvedUrl("../import/ImportScreen.qml"), {}, null)
            }
            ToolButton {
                objectName: "saveListButton"
                icon.source: AppStyle.icon("download")
                Accessible.name: "حفظ القائمة في ملف"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.handleSave()
            }
            ToolButton {
                id: exportButton
                objectName: "exportButton"
                icon.source: AppStyle.icon("outbox")
                Accessible.name: "تصدير إلى جدول"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered && !exportMenu.visible
                onClicked: exportMenu.open()
                // A spreadsheet of the list as shown, or of the debts.
                Menu {
                    id: exportMenu
                    objectName: "exportMenu"
                    y: exportButton.height
                    margins: AppStyle.spacing
                    // The style's own background is its shadow, which the software renderer never draws.
                    background: Rectangle {
                        implicitWidth: 220
                        color: AppStyle.surface
                        radius: AppStyle.radius / 2
                        border.color: AppStyle.outline
                    }
                    MenuItem {
                        objectName: "exportListItem"
                        text: "تصدير القائمة الحالية"
                        Accessible.name: text
                        onTriggered: vm.askExportList()
                    }
                    MenuItem {
                        objectName: "exportDebtsItem"
                        text: "تصدير الديون"
                        Accessible.name: text
                        onTriggered: vm.askExportDebts()
                    }
                }
            }
            ToolButton {
                objectName: "printCardsButton"
                icon.source: AppStyle.icon("qr_code")
                enabled: !cardPrinter.busy
                Accessible.name: "طباعة بطاقات العوائل"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: cardPrinter.printCards(vm.shownFamilies())
            }
            ToolButton {
                objectName: "printButton"
                icon.source: AppStyle.icon("print")
                Accessible.name: "طباعة القائمة الحالية"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.handlePrint()
            }
        }
    }

    ScreenKeys {
        searchField: search
        onPrintRequested: vm.handlePrint()
        canRefresh: false
    }

    // A comfortable reading width; the table of a wide window takes more.
    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.wide ? Math.min(parent.width, 1320) : Math.min(parent.width, AppStyle.contentWidth)
        spacing: AppStyle.spacing

        TextField {
            id: search
            objectName: "searchField"
            placeholderText: "ابحث بالاسم أو رقم البطاقة..."
            horizontalAlignment: TextInput.AlignLeft
            // The selection made on the way back from a family outlives the
            // page's closing transition, which takes the focus for a moment.
            persistentSelection: true
            // Room for the search icon at the start of the field (the right, in
            // Arabic) and the clear button at its end.
            readonly property real iconRoom: AppStyle.iconSize + 2 * AppStyle.spacing
            leftPadding: iconRoom
            rightPadding: iconRoom
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Layout.topMargin: AppStyle.spacing
            Accessible.name: "ابحث بالاسم أو رقم البطاقة..."
            onTextChanged: {
                root.keyed = false
                vm.setSearch(text)
            }
            // The counter's fastest path: the card number typed, Enter opens
            // the family (the one result, or the row reached with Up and Down).
            onAccepted: root.openFromSearch()
            Keys.onDownPressed: root.moveHighlight(1)
            Keys.onUpPressed: root.moveHighlight(-1)

            IconImage {
                source: AppStyle.icon("search")
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: AppStyle.muted
                anchors.left: parent.left
                anchors.leftMargin: AppStyle.spacing
                anchors.verticalCenter: parent.verticalCenter
            }
            // Clears the search, at the field's end (the left, in Arabic).
            ToolButton {
                objectName: "clearSearchButton"
                visible: search.text !== ""
                focusPolicy: Qt.NoFocus
                icon.source: AppStyle.icon("close")
                icon.color: AppStyle.muted
                display: AbstractButton.IconOnly
                width: height
                height: parent.height
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "مسح البحث"
                Accessible.name: text
                ToolTip.text: text
                ToolTip.visible: hovered
                onClicked: {
                    search.clear()
                    search.forceActiveFocus(Qt.OtherFocusReason)
                }
            }
        }

        // The five segments, one selected; the two delivery ones need a recorded ration.
        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: segments.implicitHeight
            contentWidth: segments.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: segments
                leftPadding: AppStyle.padding
                rightPadding: AppStyle.padding
                spacing: 4
                Repeater {
                    model: root.filterLabels
                    Button {
                        required property string modelData
                        required property int index
                        objectName: "filter" + index
                        text: modelData
                        readonly property bool selected: vm.filter === index
                        flat: true
                        Accessible.checkable: true
                        Accessible.checked: selected
                        background: Rectangle {
                            implicitHeight: 36
                            radius: height / 2
                            color: parent.selected ? Qt.darker(AppStyle.primary, 1.8) : "transparent"
                            border.color: parent.selected ? AppStyle.primary : AppStyle.outline
                            border.width: 1
                        }
                        enabled: index === 1 || index === 2 ? vm.hasLatestRation : true
                        font.pixelSize: 13
                        leftPadding: 10
                        rightPadding: 10
                        Accessible.name: text
                        onClicked: vm.chooseFilter(index)
                    }
                }
            }
        }

        // The columns' names, over the rows of a wide window.
        RowLayout {
            objectName: "familyColumnsHeader"
            visible: root.wide && list.visible
            spacing: AppStyle.padding
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Item { Layout.preferredWidth: 40 } // the persons badge
            HeaderLabel { text: "رب الأسرة"; Layout.fillWidth: true }
            HeaderLabel {
                text: "الأفراد"
                horizontalAlignment: Text.AlignHCenter
                Layout.preferredWidth: SubscriberColumnsStyle.persons
            }
            HeaderLabel { text: "الهاتف"; Layout.preferredWidth: SubscriberColumnsStyle.phone }
            HeaderLabel { text: "الدين"; Layout.preferredWidth: SubscriberColumnsStyle.debt }
            HeaderLabel { text: "الحصة الأخيرة"; Layout.preferredWidth: SubscriberColumnsStyle.state }
            Item { Layout.preferredWidth: AppStyle.iconSize } // the pause mark
        }

        // The list area.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "listBusy"
                anchors.centerIn: parent
                running: vm.loading
                visible: vm.loading
                Accessible.name: "جاري التحميل"
            }

            Label {
                objectName: "listMessage"
                anchors.centerIn: parent
                width: parent.width - 2 * AppStyle.padding
                visible: !vm.loading && text !== ""
                text: vm.errorText !== "" ? vm.errorText : vm.emptyText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: AppStyle.muted
                Accessible.name: text
            }

            ListView {
                id: list
                objectName: "familyList"
                anchors.fill: parent
                visible: !vm.loading && vm.errorText === "" && vm.emptyText === ""
                clip: true
                model: vm.families
                reuseItems: true
                bottomMargin: 88
                // Reached with Tab after the filters, in reading order: Up and
                // Down move through the rows, Enter or Space opens one.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightMoveDuration: 0
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                Keys.onReturnPressed: if (currentIndex >= 0) vm.tap(currentIndex)
                Keys.onEnterPressed: if (currentIndex >= 0) vm.tap(currentIndex)
                Keys.onSpacePressed: if (currentIndex >= 0) vm.tap(currentIndex)
                ScrollBar.vertical: ScrollBar {}
                delegate: SubscriberRow {
                    required property string subscriberId
                    width: ListView.view.width
                    wide: root.wide
                    rationState: root.wide && vm.rationStatesRevision > 0 ? vm.rationState(subscriberId) : -1
                    arrears: vm.arrearsRevision > 0 ? vm.arrearsOf(subscriberId) : 0
                    highlighted: ListView.isCurrentItem && (root.keyed || ListView.view.activeFocus)
                    onTapped: (row) => vm.tap(row)
                }
            }
        }
    }

    component HeaderLabel: Label {
        color: AppStyle.muted
        font.pixelSize: 13
        font.bold: true
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.name: text
    }

    RoundButton {
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: AppStyle.padding
        width: 56
        height: 56
        icon.source: AppStyle.icon("plus")
        icon.color: "white"
        background: Rectangle {
            radius: width / 2
            color: parent.down ? Qt.darker(AppStyle.primary, 1.2) : Qt.darker(AppStyle.primary, 1.5)
        }
        Accessible.name: "إضافة مشترك"
        onClicked: AppNavigator.push(Qt.resolvedUrl("AddSubscriberScreen.qml"), {},
                                     function (result) { vm.addFormClosed(result) })
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property var subscriber
        title: "تأكيد الحذف"
        yesText: "حذف"
        noText: "إلغاء"
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancel"
                text: deleteDialog.noText
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteConfirm"
                text: deleteDialog.yesText
                flat: true
                Material.foreground: AppStyle.failure
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAnswered: (yes) => {
            if (yes)
                vm.removeConfirmed(deleteDialog.subscriber)
        }
    }

    // Where to save the list as a PDF file (for an agent without a printer).
    Dialog {
        id: saveDialog
        objectName: "saveDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        title: "حفظ القائمة في ملف"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: AppStyle.spacing
            Label {
                text: "مسار الملف"
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            TextField {
                id: savePath
                objectName: "savePath"
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignLeft
                Accessible.name: "مسار الملف"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "saveCancel"
                text: "إلغاء"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "saveConfirm"
                text: "حفظ"
                flat: true
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: vm.savePdf(savePath.text)
    }
}
