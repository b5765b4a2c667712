import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The home tab: the notifications, support and sign-out in its title bar; the
// figures of the latest ration held by DashboardProvider; the monthly action;
// the entries to every management screen; the first-run setup dialog and the
// deletion of the account. It shows what the provider holds, which follows
// the change feeds by itself; pull, the refresh button, F5 and a family added
// from here reload it at once.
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
    // A wide window: the statistics beside the other cards, kept compact.
    readonly property bool wide: width >= 1200
    // The counts' width there: each number stays beside its name.
    readonly property int compactWidth: wide ? 480 : -1

    // The cells of the table, row after row: the material's name, then its
    // received, due, handed-out and remaining quantities.
    readonly property var cells: home.figureCells(root.stats)

    function refresh() {
        DashboardProvider.refresh()
    }

    function openFamilyForm() {
        // An answer that finds this screen gone reloads nothing: its view-model
        // hears it, and is gone with the screen.
        AppNavigator.push(Qt.resolvedUrl("../subscribers/AddSubscriberScreen.qml"), {}, home.familyFormClosed)
    }

    HomeViewModel {
        id: home
        objectName: "homeModel"
        services: Services
        messageBar: MessageBar
        settings: AppSettings
        onFamilyAdded: root.refresh()
        onSetupDialogDue: setupDialog.open()
        onSetupDone: {
            setupDialog.close()
            // The setup goes on in the guide for the first day, materials among its steps.
            AppNavigator.push(Qt.resolvedUrl("../guide/GuideScreen.qml"), {}, null)
        }
        onDeletionEnded: accountDeletion.ended()
    }

    RecordRationFlow {
        id: recordRation
    }

    Component.onCompleted: {
        home.checkSetupAfterFirstFrame(root)
        home.fetchNotifications()
    }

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
                objectName: "helpButton"
                iconName: "info"
                tip: "مساعدة"
                onClicked: AppNavigator.push(Qt.resolvedUrl("../help/HelpScreen.qml"), { topic: "HomeScreen" }, null)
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

    HomeNotificationsMenu {
        id: notificationsMenu
        model: home
        bell: bell
        screen: root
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

    HomeAccountDeletion {
        id: accountDeletion
        model: home
        danger: root.danger
    }

    HomeSetupDialog {
        id: setupDialog
        model: home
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

    // Ids of this file read inside a component Qt 6.4's linter cannot follow; its remedy, a bound component, fails here at run time.
    // qmllint disable unqualified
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

                GridLayout {
                    id: cards
                    objectName: "homeCards"
                    columns: root.wide ? 2 : 1
                    columnSpacing: AppStyle.padding
                    rowSpacing: AppStyle.padding
                    Layout.fillWidth: true

                    Card {
                        objectName: "statsCard"
                        Layout.fillWidth: true
                        Layout.row: 0
                        Layout.column: 0
                        Layout.rowSpan: root.wide ? 2 : 1
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: root.wide ? (cards.width - cards.columnSpacing) * 0.55 : -1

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
                            // A number recorded twice: which of the two this is.
                            Label {
                                objectName: "statsRecorded"
                                visible: text !== ""
                                text: DashboardProvider.latestRationRecorded
                                color: AppStyle.warning
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }

                            // A closed ration takes no delivery until it is reopened.
                            Label {
                                objectName: "statsClosed"
                                visible: !!root.ration && !!root.ration.closed
                                text: "الحصة مغلقة: لا تسليم حتى يُعاد فتحها من تفاصيلها."
                                color: AppStyle.warning
                                font.bold: true
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }

                            CountRow {
                                objectName: "familiesCount"
                                Layout.maximumWidth: root.compactWidth
                                label: "عدد العوائل الكلي"
                                value: DashboardProvider.totalFamilies + " عائلة"
                            }
                            CountRow {
                                objectName: "personsCount"
                                Layout.maximumWidth: root.compactWidth
                                label: "إجمالي عدد الأفراد"
                                iconName: "groups"
                                value: DashboardProvider.totalPersons + " فرداً"
                            }
                            // Of the families the latest ration was recorded for,
                            // those without a delivery record yet.
                            CountRow {
                                objectName: "toServeCount"
                                Layout.maximumWidth: root.compactWidth
                                // A ration recorded for no family has none to serve.
                            visible: DashboardProvider.rationFamilies > 0
                                label: "عوائل لم تستلم الحصة بعد"
                                iconName: "outbox"
                                value: DashboardProvider.familiesToServe + " من " + DashboardProvider.rationFamilies
                                       + " عائلة"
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

                            HomeFiguresTable {
                                id: figures
                                visible: root.stats.length > 0
                                cells: root.cells
                                Layout.fillWidth: true
                                Layout.maximumWidth: root.wide ? 720 : -1
                            }
                            RowLayout {
                                objectName: "shortfallNote"
                                visible: figures.visible && figures.anyShortfall
                                spacing: AppStyle.spacing / 2
                                Layout.fillWidth: true
                                IconImage {
                                    source: AppStyle.icon("warning")
                                    sourceSize.width: 16
                                    sourceSize.height: 16
                                    color: AppStyle.warning
                                }
                                Label {
                                    text: "الكمية المستلمة أقل من المستحق"
                                    color: AppStyle.warning
                                    font.pixelSize: 13
                                    wrapMode: Text.Wrap
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                            }

                            Button {
                                objectName: "outstandingButton"
                                visible: root.ration !== undefined && root.ration !== null
                                text: "من لم يستلم بعد"
                                icon.source: AppStyle.icon("people")
                                flat: true
                                Accessible.name: text
                                Layout.alignment: Qt.AlignLeft
                                onClicked: AppNavigator.push(Qt.resolvedUrl("../outstanding/OutstandingScreen.qml"),
                                                             { ration: root.ration }, null)
                            }
                        }
                    }

                    Card {
                        objectName: "monthlyCard"
                        Layout.fillWidth: true
                        Layout.row: root.wide ? 0 : 1
                        Layout.column: root.wide ? 1 : 0
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: root.wide ? (cards.width - cards.columnSpacing) * 0.45 : -1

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

                    HomeManagementCards {
                        danger: root.danger
                        Layout.fillWidth: true
                        Layout.row: root.wide ? 1 : 2
                        Layout.column: root.wide ? 1 : 0
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: root.wide ? (cards.width - cards.columnSpacing) * 0.45 : -1
                        onAddFamily: root.openFamilyForm()
                        onDeleteAccount: accountDeletion.open()
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
