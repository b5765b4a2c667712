pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// One recorded ration: how many of its families were served and, per
// material, what was received, handed out and is left. Its title bar corrects
// the received quantities and deletes the ration; a deleted ration closes the
// screen with true. Its state card closes and reopens it; a closed ration
// offers no correction and no deletion.
Page {
    id: root
    objectName: "RationDetailsScreen"

    required property var ration

    readonly property color teal: AppStyle.primary
    readonly property color green: Material.color(Material.Green, Material.Shade400)
    readonly property color red: Material.color(Material.Red, Material.ShadeA200)

    title: "تفاصيل حصة رقم " + details.rationNumber

    RationDetailsViewModel {
        id: details
        objectName: "rationDetails"
        services: Services
        messageBar: MessageBar
        dashboard: DashboardProvider
        ration: root.ration
        onDeleted: AppNavigator.close(root, true)
        onCorrectionSaved: {
            if (root.correctionPopup)
                root.correctionPopup.close()
        }
        onCorrectionWarningChanged: {
            if (details.correctionWarning === "")
                return
            if (!root.belowHandedOutPopup)
                root.belowHandedOutPopup = belowHandedOutComponent.createObject(root)
            root.belowHandedOutPopup.open()
        }
        onStateSaved: {
            if (root.reopenPopup)
                root.reopenPopup.close()
        }
        onFamiliesFailed: {
            if (root.familiesPopup)
                root.familiesPopup.close()
        }
    }

    StockReportPrinter {
        id: stockReport
        objectName: "stockReport"
        services: Services
        messageBar: MessageBar
        ration: root.ration
    }

    // The dialogs are made the first time they are opened: a screen opened
    // only to read its figures never builds them.
    property Dialog familiesPopup: null
    property Dialog correctionPopup: null
    property Dialog deletePopup: null
    property Dialog belowHandedOutPopup: null
    property Dialog adjustmentPopup: null

    function showAdjustment(line: var) {
        if (!details.materialsRead)
            return
        if (!adjustmentPopup)
            adjustmentPopup = adjustmentDialogComponent.createObject(root)
        adjustmentPopup.openFor(line)
    }
    property Dialog closePopup: null
    property Dialog reopenPopup: null

    Component.onCompleted: details.load()

    function refresh() {
        if (!details.isLoading)
            details.load()
    }

    function showFamilies(group: int) {
        if (!details.openFamilies(group))
            return
        if (!familiesPopup)
            familiesPopup = familiesDialogComponent.createObject(root)
        familiesPopup.open()
    }

    function showCorrection() {
        // Without its materials the form would have no field to correct.
        if (!details.materialsRead)
            return
        if (!correctionPopup)
            correctionPopup = correctionDialogComponent.createObject(root)
        correctionPopup.openForm()
    }

    function showClose() {
        if (details.isLoading || details.closed)
            return
        if (!closePopup)
            closePopup = closeDialogComponent.createObject(root)
        closePopup.openSummary()
    }

    function showReopen() {
        if (details.isLoading || !details.closed)
            return
        if (!reopenPopup)
            reopenPopup = reopenDialogComponent.createObject(root)
        reopenPopup.openForm()
    }

    function showDelete() {
        if (details.isLoading)
            return
        if (!deletePopup)
            deletePopup = deleteDialogComponent.createObject(root)
        deletePopup.open()
    }

    Shortcut {
        sequence: "F5"
        enabled: root.StackView.status === StackView.Active
        onActivated: root.refresh()
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                objectName: "detailsTitle"
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "refreshButton"
                icon.source: AppStyle.icon("refresh")
                enabled: !details.isLoading
                ToolTip.text: "تحديث"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.refresh()
            }
            ToolButton {
                objectName: "exportButton"
                icon.source: AppStyle.icon("outbox")
                enabled: !details.isLoading
                ToolTip.text: "تصدير التوزيع إلى جدول"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: details.askExport()
            }
            ToolButton {
                objectName: "outstandingButton"
                icon.source: AppStyle.icon("people")
                ToolTip.text: "من لم يستلم بعد"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: AppNavigator.push(Qt.resolvedUrl("../outstanding/OutstandingScreen.qml"),
                                             { ration: details.ration }, null)
            }
            ToolButton {
                objectName: "rationHistoryButton"
                icon.source: AppStyle.icon("history")
                ToolTip.text: "سجل تغييرات الحصة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: AppNavigator.push(Qt.resolvedUrl("../change_log/ChangeLogScreen.qml"),
                                             { rationId: root.ration.id, heading: "سجل تغييرات الحصة رقم " + root.ration.rationNumber }, null)
            }
            ToolButton {
                objectName: "editQuantitiesButton"
                icon.source: AppStyle.icon("edit_note")
                // A closed ration takes no correction (its backend refuses one).
                enabled: !details.isLoading && details.materialsRead && !details.closed
                ToolTip.text: "تعديل الكميات المستلمة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.showCorrection()
            }
            ToolButton {
                objectName: "deleteRationButton"
                icon.source: AppStyle.icon("delete_forever")
                icon.color: enabled ? root.red : AppStyle.muted
                enabled: !details.isLoading && !details.closed
                ToolTip.text: "حذف الحصة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.showDelete()
            }
        }
    }

    // One tappable line of the summary.
    component SummaryRow: ItemDelegate {
        id: srow
        background: RowBackground { control: srow }
        required property string iconName
        required property color iconColor
        required property string label
        required property int count
        required property int group

        Layout.fillWidth: true
        leftPadding: 4
        rightPadding: 4
        Accessible.name: label + " " + count
        onClicked: root.showFamilies(group)

        contentItem: RowLayout {
            spacing: AppStyle.spacing
            IconImage {
                source: AppStyle.icon(srow.iconName)
                sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                color: srow.iconColor
            }
            Label {
                text: srow.label
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
            }
            Label {
                objectName: srow.objectName + "Count"
                text: srow.count
                font.bold: true
                font.pixelSize: 16
            }
            IconImage {
                source: AppStyle.icon("chevron_left")
                sourceSize: Qt.size(20, 20)
                color: AppStyle.muted
            }
        }
    }

    BusyBody {
        anchors.fill: parent
        busy: details.isLoading

        Flickable {
            id: body
            objectName: "detailsBody"
            anchors.fill: parent
            contentHeight: cards.implicitHeight + 2 * AppStyle.padding
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            flickableDirection: Flickable.VerticalFlick

            readonly property bool pulled: contentY < -64
            onDragEnded: {
                if (pulled)
                    root.refresh()
            }

            Label {
                objectName: "pullHint"
                y: -height - 8
                anchors.horizontalCenter: parent.horizontalCenter
                visible: body.contentY < -8
                text: body.pulled ? "أفلت للتحديث" : "اسحب للتحديث"
                color: AppStyle.muted
            }

            ColumnLayout {
                id: cards
                y: AppStyle.padding
                width: Math.min(parent.width - 2 * AppStyle.padding, 640)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: AppStyle.padding

                Card {
                    objectName: "materialsFailureCard"
                    visible: details.materialsFailure !== ""
                    Layout.fillWidth: true
                    Label {
                        width: parent.width
                        text: "تعذّرت قراءة مواد هذه الحصة، فلا يمكن تعديل كمياتها الآن. اسحب للتحديث لإعادة المحاولة.\n"
                              + details.materialsFailure
                        color: AppStyle.failure
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Accessible.name: text
                    }
                }

                RationStateCard {
                    objectName: "rationStateCard"
                    details: details
                    onCloseAsked: root.showClose()
                    onReopenAsked: root.showReopen()
                }

                Card {
                    objectName: "summaryCard"
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: 0
                        Label {
                            text: "ملخص التوزيع"
                            font.pixelSize: 17
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Layout.bottomMargin: AppStyle.spacing
                            Accessible.name: text
                        }
                        SummaryRow {
                            objectName: "totalRow"
                            iconName: "people"
                            iconColor: AppStyle.primary
                            label: "إجمالي المشتركين"
                            count: details.totalCount
                            group: RationDetailsViewModel.AllFamilies
                        }
                        SummaryRow {
                            objectName: "deliveredRow"
                            iconName: "check_circle"
                            iconColor: root.green
                            label: "تم التسليم لهم"
                            count: details.deliveredCount
                            group: RationDetailsViewModel.DeliveredFamilies
                        }
                        SummaryRow {
                            objectName: "pendingRow"
                            iconName: "cancel"
                            iconColor: root.red
                            label: "لم يستلموا بعد"
                            count: details.pendingCount
                            group: RationDetailsViewModel.PendingFamilies
                        }
                    }
                }

                RationQuantityCard {
                    objectName: "receivedCard"
                    heading: "الكميات المستلمة"
                    headingColor: AppStyle.foreground
                    iconName: "inventory_box"
                    iconColor: AppStyle.muted
                    amountColor: AppStyle.foreground
                    lines: details.receivedLines
                    emptyText: "لا توجد بيانات كميات لهذه الحصة."
                }
                RationQuantityCard {
                    objectName: "distributedCard"
                    heading: "الكميات الموزعة"
                    headingColor: root.teal
                    iconName: "outbox"
                    iconColor: root.teal
                    amountColor: root.teal
                    lines: details.distributedLines
                    emptyText: "لم يتم توزيع أي كميات بعد."
                }
                RationQuantityCard {
                    objectName: "remainingCard"
                    heading: "الكميات المتبقية"
                    headingColor: root.teal
                    iconName: "storefront"
                    iconColor: root.teal
                    amountColor: root.teal
                    lines: details.remainingLines
                    emptyText: "لا توجد بيانات."
                }
                RationStockCard {
                    details: details
                    report: stockReport
                    onAdjustmentAsked: (line) => root.showAdjustment(line)
                }
            }
        }
    }

    // The dialogs, made the first time each is opened.
    Component {
        id: familiesDialogComponent
        RationFamiliesDialog {
            details: details
        }
    }
    Component {
        id: correctionDialogComponent
        RationCorrectionDialog {
            details: details
        }
    }
    Component {
        id: belowHandedOutComponent
        ConfirmDialog {
            objectName: "belowHandedOutDialog"
            message: details.correctionWarning
            yesText: "حفظ رغم ذلك"
            noText: "رجوع للتعديل"
            onAnswered: (yes) => details.answerCorrectionWarning(yes)
        }
    }
    Component {
        id: adjustmentDialogComponent
        RationAdjustmentDialog {
            details: details
        }
    }
    Component {
        id: closeDialogComponent
        RationCloseDialog {
            details: details
        }
    }
    Component {
        id: reopenDialogComponent
        RationReopenDialog {
            details: details
        }
    }
    Component {
        id: deleteDialogComponent
        RationDeleteDialog {
            details: details
            red: root.red
        }
    }
}
