import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The home tab: the notifications, support and sign-out in its title bar; the
// figures of the latest ration held by DashboardProvider; the monthly action;
// the entries to every management screen; the first-run setup dialog and the
// deletion of the account. It shows what the provider holds and reloads it
// only when asked (pull, the refresh button, F5, a family added from here).
Page {
    id: root
    objectName: "HomeScreen"
    title: "لوحة التحكم الرئيسية"

    readonly property var ration: DashboardProvider.latestRation
    readonly property var stats: DashboardProvider.itemStats
    readonly property string statsTitle: ration === undefined || ration === null
                                         ? "الإحصائيات العامة"
                                         : "متابعة توزيع الحصة رقم " + ration.rationNumber
    readonly property color danger: Material.color(Material.Red, Material.ShadeA200)

    // The cells of the table, row after row: the material's name, then its
    // received, due, handed-out and remaining quantities.
    readonly property var cells: {
        const out = []
        for (let i = 0; i < stats.length; ++i) {
            const s = stats[i]
            out.push({ number: "", unit: s.name, bold: false, numeric: false })
            out.push({ number: DashboardProvider.receivedText(s.receivedQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.requiredQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.distributedQuantity), unit: s.unit, bold: false, numeric: true })
            out.push({ number: DashboardProvider.tenthsText(s.receivedQuantity - s.distributedQuantity), unit: s.unit, bold: true, numeric: true })
        }
        return out
    }

    function refresh() {
        DashboardProvider.refresh()
    }

    function openFamilyForm() {
        AppNavigator.push(Qt.resolvedUrl("../subscribers/AddSubscriberScreen.qml"), {}, function (result) {
            // An answer that finds this screen gone reloads nothing (its
            // names no longer resolve then, hence the try).
            try {
                if (result === true && home.alive)
                    root.refresh()
            } catch (gone) {
            }
        })
    }

    HomeViewModel {
        id: home
        objectName: "homeModel"
        // False once the screen is being destroyed, for answers that come later.
        property bool alive: true
        onSetupDialogDue: setupDialog.open()
        onSetupDone: {
            setupDialog.close()
            AppNavigator.push(Qt.resolvedUrl("../items/ItemsScreen.qml"), {}, null)
        }
        onDeletionEnded: deletionProgress.close()
    }

    RecordRationFlow {
        id: recordRation
    }

    Component.onCompleted: {
        home.checkSetupAfterFirstFrame(root)
        home.fetchNotifications()
    }
    Component.onDestruction: home.alive = false

    Shortcut {
        sequences: ["F5"]
        enabled: root.visible
        onActivated: root.refresh()
    }

    // A title-bar action: an icon named by its tooltip.
    component TitleAction: ToolButton {
        id: action
        required property string iconName
        required property string tip
        icon.source: AppStyle.icon(iconName)
        icon.color: AppStyle.foreground
        display: AbstractButton.IconOnly
        text: tip
        Accessible.name: tip
        ToolTip.visible: hovered
        ToolTip.text: tip
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.leftMargin: AppStyle.padding
                Accessible.name: text
            }
            TitleAction {
                id: bell
                objectName: "notificationsButton"
                iconName: "notifications"
                tip: "الإشعارات"
                onClicked: notificationsMenu.open()

                Rectangle {
                    objectName: "unreadDot"
                    visible: home.hasUnreadNotifications
                    width: 9
                    height: 9
                    radius: 4.5
                    color: "#F44336"
                    border.color: AppStyle.surface
                    border.width: 1
                    // The bell's upper corner.
                    x: bell.width / 2 + 2
                    y: bell.height / 2 - 12
                }
            }
            TitleAction {
                objectName: "supportButton"
                iconName: "support_agent"
                tip: "تواصل مع الدعم الفني"
                onClicked: home.contactSupport()
            }
            TitleAction {
                objectName: "signOutButton"
                iconName: "logout"
                tip: "تسجيل الخروج"
                onClicked: signOutDialog.open()
            }
            ToolButton {
                objectName: "refreshButton"
                text: "تحديث"
                Accessible.name: text
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: root.refresh()
            }
        }
    }

    // The notifications, built afresh each time the menu opens; nothing in it
    // can be chosen.
    Popup {
        id: notificationsMenu
        parent: bell
        // Under the bell, opening towards the window's middle, kept inside it.
        x: bell.mirrored ? bell.width - width : 0
        y: bell.height
        margins: AppStyle.spacing
        width: Math.min(root.width - 2 * AppStyle.spacing, 360)
        height: Math.min(menuList.implicitHeight + topPadding + bottomPadding, root.height * 0.7)
        padding: AppStyle.spacing
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        onAboutToShow: home.menuOpened()

        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius / 2
            border.color: AppStyle.outline
        }

        contentItem: Flickable {
            clip: true
            contentWidth: width
            contentHeight: menuList.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Loader {
                id: menuList
                objectName: "notificationsMenu"
                width: parent.width
                active: notificationsMenu.visible
                sourceComponent: ColumnLayout {
                    spacing: AppStyle.spacing

                    BusyIndicator {
                        objectName: "notificationsLoading"
                        visible: home.isLoadingNotifications
                        running: visible
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        objectName: "notificationsEmpty"
                        visible: !home.isLoadingNotifications && home.notifications.length === 0
                        text: "لا توجد إشعارات لعرضها"
                        color: AppStyle.muted
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Layout.margins: AppStyle.spacing
                        Accessible.name: text
                    }
                    Repeater {
                        model: home.isLoadingNotifications ? [] : home.notifications
                        RowLayout {
                            id: entry
                            required property var modelData
                            required property int index
                            // The age when the menu opened.
                            readonly property string age: home.ageText(modelData.created_at)
                            objectName: "notification" + index
                            spacing: AppStyle.spacing
                            Layout.fillWidth: true
                            Layout.margins: AppStyle.spacing / 2

                            IconImage {
                                source: AppStyle.icon("notifications")
                                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                                color: AppStyle.seed
                                Layout.alignment: Qt.AlignTop
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Label {
                                    objectName: "notificationTitle" + entry.index
                                    text: entry.modelData.title
                                    font.bold: true
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                                Label {
                                    objectName: "notificationMessage" + entry.index
                                    text: entry.modelData.message
                                    visible: text !== ""
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                                Label {
                                    objectName: "notificationAge" + entry.index
                                    text: entry.age
                                    font.pixelSize: 11
                                    color: AppStyle.muted
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: signOutDialog
        title: "تأكيد تسجيل الخروج"
        message: "هل أنت متأكد من رغبتك في تسجيل الخروج؟"
        yesText: "تسجيل الخروج"
        noText: "إلغاء"
        yesColor: root.danger
        onAnswered: (yes) => {
            if (yes)
                home.signOut()
        }
    }

    ConfirmDialog {
        id: deleteAccountDialog
        title: "حذف الحساب نهائياً"
        message: "هل أنت متأكد؟ سيتم حذف جميع بياناتك والمشتركين والسجلات ولن تتمكن من استرجاعها أبداً."
        yesText: "حذف نهائي"
        noText: "تراجع"
        yesColor: root.danger
        header: Label {
            text: deleteAccountDialog.title
            color: root.danger
            font.pixelSize: 18
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            padding: 24
            bottomPadding: 0
            Accessible.name: text
        }
        onAnswered: (yes) => {
            if (!yes)
                return
            deletionProgress.open()
            home.deleteAccount()
        }
    }

    // Stays until the deletion has its answer.
    Popup {
        id: deletionProgress
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: AppStyle.padding * 2
        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }
        contentItem: BusyIndicator {
            objectName: "deletionProgress"
            running: deletionProgress.visible
        }
    }

    // The first visit of an agent who has not set up his account yet. Only
    // its button closes it.
    Dialog {
        id: setupDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 320, 420)
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: AppStyle.padding * 1.5

        background: Rectangle {
            color: AppStyle.surface
            radius: AppStyle.radius
            border.color: AppStyle.outline
        }

        contentItem: ColumnLayout {
            objectName: "setupDialog"
            spacing: AppStyle.padding

            Label {
                text: "أهلاً بك في تطبيق سنبلون!"
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                text: "لإعداد حسابك بشكل صحيح، الخطوة الأولى هي إضافة المواد التي تقوم بتوزيعها."
                color: AppStyle.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.name: text
            }
            Rectangle {
                implicitWidth: 88
                implicitHeight: 88
                radius: 44
                color: "transparent"
                border.color: AppStyle.seed
                border.width: 4
                Layout.alignment: Qt.AlignHCenter
                IconImage {
                    anchors.centerIn: parent
                    // The triangle's weight sits left of its box: nudge it to the centre.
                    anchors.horizontalCenterOffset: 3
                    source: AppStyle.icon("play")
                    sourceSize: Qt.size(52, 52)
                    color: AppStyle.seed
                }
            }
            FilledButton {
                objectName: "startSetupButton"
                text: "البدء بالإعداد"
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                onClicked: home.startSetup()
            }
        }
    }

    // A circular icon button with its label under it; `text` is the label.
    component CircleAction: AbstractButton {
        id: circle
        required property string iconName
        property color tint: AppStyle.primary
        property color captionColor: AppStyle.foreground

        Accessible.role: Accessible.Button
        Accessible.name: text
        implicitWidth: Math.max(72, caption.implicitWidth)
        implicitHeight: disc.height + 6 + caption.implicitHeight
        Layout.fillWidth: true
        Layout.preferredWidth: 1 // equal shares of the row

        contentItem: Item {
            Rectangle {
                id: disc
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 28
                color: Qt.rgba(circle.tint.r, circle.tint.g, circle.tint.b, circle.down ? 0.32 : circle.hovered ? 0.22 : 0.15)
                border.color: Qt.rgba(circle.tint.r, circle.tint.g, circle.tint.b, 0.5)
                IconImage {
                    anchors.centerIn: parent
                    source: AppStyle.icon(circle.iconName)
                    sourceSize: Qt.size(28, 28)
                    color: circle.tint
                }
            }
            Label {
                id: caption
                anchors.top: disc.bottom
                anchors.topMargin: 6
                anchors.horizontalCenter: parent.horizontalCenter
                text: circle.text
                color: circle.captionColor
                font.pixelSize: 13
            }
        }
        background: null
    }

    // A management card: a bold title over a row of circular actions.
    component ActionCard: Card {
        id: actionCard
        required property string heading
        default property alias actions: actionRow.data
        Layout.fillWidth: true

        ColumnLayout {
            anchors.fill: parent
            spacing: AppStyle.padding
            Label {
                text: actionCard.heading
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            RowLayout {
                id: actionRow
                spacing: AppStyle.spacing
                Layout.fillWidth: true
            }
        }
    }

    // One figure: icon, label with its colon, and at the row's far end the value.
    component CountRow: RowLayout {
        id: countRow
        required property string label
        required property string value
        property string iconName: "people"

        spacing: AppStyle.spacing
        Layout.fillWidth: true

        IconImage {
            source: AppStyle.icon(countRow.iconName)
            sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
            color: AppStyle.primary
            Layout.preferredWidth: AppStyle.iconSize
            Layout.preferredHeight: AppStyle.iconSize
        }
        Label {
            text: countRow.label + ":"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: countRow.objectName + "Value"
            text: countRow.value
            font.bold: true
            Accessible.name: text
        }
    }

    // One cell of the table: a number (left to right, so a minus stays before
    // its digits) followed by a blank and its unit; `text` is the whole cell.
    component Cell: Row {
        id: cell
        property string number
        property string unit
        property bool bold: false
        property bool header: false
        readonly property string text: number === "" ? unit : number + " " + unit

        spacing: 4
        Accessible.role: Accessible.Cell
        Accessible.name: text

        Label {
            visible: cell.number !== ""
            // A left-to-right mark first: the number reads left to right.
            text: "\u200E" + cell.number
            font.bold: cell.bold
            font.pixelSize: 13
        }
        Label {
            text: cell.unit
            font.bold: cell.bold || cell.header
            font.pixelSize: 13
            color: cell.header ? AppStyle.muted : AppStyle.foreground
        }
    }

    BusyBody {
        objectName: "homeBody"
        anchors.fill: parent
        busy: DashboardProvider.isLoading

        // The content exists only once the figures are there, so nothing can
        // find or press a control of the hidden body meanwhile.
        Loader {
            anchors.fill: parent
            active: !DashboardProvider.isLoading
            sourceComponent: bodyContent
        }
    }

    Component {
        id: bodyContent

        Flickable {
            id: flick
            objectName: "homeScroll"
            // How far the content is pulled down past its top; a release past
            // `pullDistance` reloads the figures (touch screens have no F5).
            readonly property real pulled: Math.max(0, -contentY)
            readonly property real pullDistance: 80
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.implicitHeight + 2 * AppStyle.padding
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            onDragEnded: {
                if (pulled >= pullDistance)
                    root.refresh()
            }

            // Grows with the pull; full when a release would reload.
            Rectangle {
                objectName: "pullIndicator"
                visible: flick.pulled > 0
                width: 40
                height: 40
                radius: 20
                x: (flick.width - width) / 2
                // In the gap opened above the content (content coordinates).
                y: -flick.pulled / 2 - height / 2
                color: AppStyle.surface
                border.color: AppStyle.outline
                opacity: Math.min(1, flick.pulled / flick.pullDistance)
                IconImage {
                    anchors.centerIn: parent
                    source: AppStyle.icon("history")
                    sourceSize: Qt.size(22, 22)
                    color: AppStyle.primary
                    rotation: 360 * Math.min(1, flick.pulled / flick.pullDistance)
                }
            }

            ColumnLayout {
                id: content
                x: AppStyle.spacing
                y: AppStyle.padding
                width: flick.width - 2 * AppStyle.spacing
                spacing: AppStyle.padding

                Label {
                    objectName: "welcomeTitle"
                    text: "أهلاً بك، وكيلنا العزيز"
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    objectName: "welcomeText"
                    text: "هنا يمكنك إدارة عمليات التوزيع بسهولة."
                    color: AppStyle.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.topMargin: -AppStyle.spacing
                    Accessible.name: text
                }

                Card {
                    objectName: "statsCard"
                    Layout.fillWidth: true

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: AppStyle.spacing + 4

                        Label {
                            objectName: "statsTitle"
                            text: root.statsTitle
                            font.pixelSize: 18
                            font.bold: true
                            color: AppStyle.primary
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }

                        CountRow {
                            objectName: "familiesCount"
                            label: "عدد العوائل الكلي"
                            value: DashboardProvider.totalFamilies + " عائلة"
                        }
                        CountRow {
                            objectName: "personsCount"
                            label: "إجمالي عدد الأفراد"
                            iconName: "groups"
                            value: DashboardProvider.totalPersons + " فرداً"
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: AppStyle.outline
                        }

                        Label {
                            objectName: "statsEmpty"
                            visible: root.stats.length === 0
                            text: "لا توجد بيانات لعرضها. قم بتسجيل حصة جديدة أولاً."
                            color: AppStyle.muted
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                            Accessible.name: text
                        }

                        GridLayout {
                            objectName: "statsTable"
                            visible: root.stats.length > 0
                            columns: 5
                            columnSpacing: AppStyle.spacing
                            rowSpacing: AppStyle.spacing
                            Layout.fillWidth: true

                            Repeater {
                                model: ["المادة", "المستلم", "المستحق", "الموزع", "المتبقي"]
                                Cell {
                                    required property string modelData
                                    required property int index
                                    objectName: "statsHeader" + index
                                    unit: modelData
                                    header: true
                                    Layout.fillWidth: index === 0
                                    Layout.alignment: index === 0 ? Qt.AlignLeft : Qt.AlignRight
                                }
                            }
                            Repeater {
                                model: root.cells
                                Cell {
                                    required property var modelData
                                    required property int index
                                    objectName: "statsCell" + Math.floor(index / 5) + "_" + (index % 5)
                                    number: modelData.number
                                    unit: modelData.unit
                                    bold: modelData.bold
                                    Layout.fillWidth: !modelData.numeric
                                    Layout.alignment: (modelData.numeric ? Qt.AlignRight : Qt.AlignLeft) | Qt.AlignVCenter
                                }
                            }
                        }
                    }
                }

                Card {
                    objectName: "monthlyCard"
                    Layout.fillWidth: true

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: AppStyle.padding
                        RowLayout {
                            spacing: AppStyle.spacing
                            Layout.fillWidth: true
                            IconImage {
                                source: AppStyle.icon("inventory_box")
                                sourceSize: Qt.size(28, 28)
                                color: AppStyle.primary
                            }
                            Label {
                                text: "الإجراء الشهري"
                                font.pixelSize: 17
                                font.bold: true
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                        }
                        FilledButton {
                            objectName: "recordRationButton"
                            text: "تسجيل استلام حصة جديدة"
                            icon.source: AppStyle.icon("add_box")
                            Accessible.name: text
                            Layout.fillWidth: true
                            onClicked: recordRation.start()
                        }
                    }
                }

                ActionCard {
                    objectName: "familiesCard"
                    heading: "إدارة العوائل"
                    CircleAction {
                        objectName: "addFamilyButton"
                        iconName: "person_add"
                        text: "إضافة"
                        onClicked: root.openFamilyForm()
                    }
                    CircleAction {
                        objectName: "editFamiliesButton"
                        iconName: "edit_note"
                        text: "تعديل"
                        onClicked: NavigationProvider.setActionAndNavigate(NavigationProvider.Edit)
                    }
                    CircleAction {
                        objectName: "deleteFamiliesButton"
                        iconName: "delete_outline"
                        text: "حذف"
                        onClicked: NavigationProvider.setActionAndNavigate(NavigationProvider.Delete)
                    }
                }

                ActionCard {
                    objectName: "materialsCard"
                    heading: "إدارة المواد والحصص"
                    CircleAction {
                        objectName: "openItemsButton"
                        iconName: "store"
                        text: "سجل المواد"
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../items/ItemsScreen.qml"), {}, null)
                    }
                    CircleAction {
                        objectName: "openRationsButton"
                        iconName: "history"
                        text: "سجل الحصص"
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../rations/RationsRecordScreen.qml"), {}, null)
                    }
                }

                ActionCard {
                    objectName: "profileCard"
                    heading: "الملف الشخصي والإعدادات"
                    CircleAction {
                        objectName: "openProfileButton"
                        iconName: "person_outline"
                        text: "تعديل ملفي"
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../profile/ProfileScreen.qml"), {}, null)
                    }
                    CircleAction {
                        objectName: "openBackupButton"
                        iconName: "save"
                        text: "النسخ الاحتياطي"
                        onClicked: AppNavigator.push(Qt.resolvedUrl("../backup/BackupScreen.qml"), {}, null)
                    }
                    CircleAction {
                        objectName: "deleteAccountButton"
                        iconName: "delete_forever"
                        text: "حذف الحساب"
                        tint: root.danger
                        captionColor: root.danger
                        onClicked: deleteAccountDialog.open()
                    }
                }
            }
        }
    }
}
