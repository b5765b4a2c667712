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

    // The family page is compiled in the background while the list shows, so
    // the first family opened in a run opens as quickly as the next ones.
    readonly property Component _familyPage: Qt.createComponent("../subscriber_details/SubscriberDetailsScreen.qml",
                                                                Component.Asynchronous)

    SubscribersViewModel {
        id: vm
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
                objectName: "saveListButton"
                icon.source: AppStyle.icon("download")
                Accessible.name: "حفظ القائمة في ملف"
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: vm.handleSave()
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

    // A comfortable reading width on a wide window.
    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, AppStyle.contentWidth)
        spacing: AppStyle.spacing

        TextField {
            id: search
            objectName: "searchField"
            placeholderText: "ابحث بالاسم أو رقم البطاقة..."
            horizontalAlignment: TextInput.AlignLeft
            // Room for the search icon at the start of the field (the right, in Arabic).
            readonly property real iconRoom: AppStyle.iconSize + 2 * AppStyle.spacing
            leftPadding: root.mirrored ? AppStyle.spacing : iconRoom
            rightPadding: root.mirrored ? iconRoom : AppStyle.spacing
            Layout.fillWidth: true
            Layout.leftMargin: AppStyle.padding
            Layout.rightMargin: AppStyle.padding
            Layout.topMargin: AppStyle.spacing
            Accessible.name: "ابحث بالاسم أو رقم البطاقة..."
            onTextChanged: vm.setSearch(text)
            // The counter's fastest path: the card number typed, Enter opens the family.
            onAccepted: if (list.visible && list.count === 1) vm.tap(0)

            IconImage {
                source: AppStyle.icon("search")
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: AppStyle.muted
                anchors.left: parent.left
                anchors.leftMargin: AppStyle.spacing
                anchors.verticalCenter: parent.verticalCenter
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
                ScrollBar.vertical: ScrollBar {}
                delegate: SubscriberRow {
                    width: ListView.view.width
                    onTapped: (row) => vm.tap(row)
                }
            }
        }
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
