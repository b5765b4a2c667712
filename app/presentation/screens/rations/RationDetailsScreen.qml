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
// screen with true.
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
        ration: root.ration
        onDeleted: AppNavigator.close(root, true)
        onCorrectionSaved: {
            if (root.correctionPopup)
                root.correctionPopup.close()
        }
        onFamiliesFailed: {
            if (root.familiesPopup)
                root.familiesPopup.close()
        }
    }

    // The dialogs are made the first time they are opened: a screen opened
    // only to read its figures never builds them.
    property Dialog familiesPopup: null
    property Dialog correctionPopup: null
    property Dialog deletePopup: null

    Component.onCompleted: details.load()
    StackView.onDeactivating: {
        if (!StackView.view || StackView.index >= StackView.view.depth)
            details.screenClosed()
    }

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
        if (!correctionPopup)
            correctionPopup = correctionDialogComponent.createObject(root)
        correctionPopup.openForm()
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
                objectName: "editQuantitiesButton"
                icon.source: AppStyle.icon("edit_note")
                enabled: !details.isLoading
                ToolTip.text: "تعديل الكميات المستلمة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.showCorrection()
            }
            ToolButton {
                objectName: "deleteRationButton"
                icon.source: AppStyle.icon("delete_forever")
                icon.color: enabled ? root.red : AppStyle.muted
                enabled: !details.isLoading
                ToolTip.text: "حذف الحصة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: root.showDelete()
            }
        }
    }

    // A card with a title and its lines, or its empty text.
    component QuantityCard: Card {
        id: qcard
        required property string heading
        required property color headingColor
        required property string iconName
        required property color iconColor
        required property color amountColor
        required property var lines
        required property string emptyText

        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: AppStyle.spacing
            Label {
                text: qcard.heading
                color: qcard.headingColor
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                objectName: qcard.objectName + "Empty"
                visible: qcard.lines.length === 0
                text: qcard.emptyText
                color: AppStyle.muted
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Repeater {
                model: qcard.lines
                delegate: RowLayout {
                    id: qline
                    required property var modelData
                    required property int index
                    spacing: AppStyle.spacing
                    Layout.fillWidth: true
                    IconImage {
                        source: AppStyle.icon(qcard.iconName)
                        sourceSize: Qt.size(22, 22)
                        color: qcard.iconColor
                    }
                    Label {
                        objectName: qcard.objectName + "Name" + qline.index
                        text: qline.modelData.name
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        objectName: qcard.objectName + "Amount" + qline.index
                        // A right-to-left mark keeps the line right to left, then a
                        // left-to-right mark: a negative remainder keeps its
                        // minus sign before its digits in this right-to-left line.
                        text: "\u200F\u200E" + qline.modelData.amount
                        color: qcard.amountColor
                        font.bold: true
                        Accessible.name: qline.modelData.amount
                    }
                }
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

                QuantityCard {
                    objectName: "receivedCard"
                    heading: "الكميات المستلمة"
                    headingColor: AppStyle.foreground
                    iconName: "inventory_box"
                    iconColor: AppStyle.muted
                    amountColor: AppStyle.foreground
                    lines: details.receivedLines
                    emptyText: "لا توجد بيانات كميات لهذه الحصة."
                }
                QuantityCard {
                    objectName: "distributedCard"
                    heading: "الكميات الموزعة"
                    headingColor: root.teal
                    iconName: "outbox"
                    iconColor: root.teal
                    amountColor: root.teal
                    lines: details.distributedLines
                    emptyText: "لم يتم توزيع أي كميات بعد."
                }
                QuantityCard {
                    objectName: "remainingCard"
                    heading: "الكميات المتبقية"
                    headingColor: root.teal
                    iconName: "storefront"
                    iconColor: root.teal
                    amountColor: root.teal
                    lines: details.remainingLines
                    emptyText: "لا توجد بيانات."
                }
            }
        }
    }

    // The families of one summary line.
    Component {
        id: familiesDialogComponent
        Dialog {
            id: familiesDialog
            objectName: "rationFamiliesDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 48 : 320, 440)
            modal: true
            title: details.familyListTitle
            background: Rectangle {
                color: AppStyle.surface
                radius: AppStyle.radius
                border.color: AppStyle.outline
            }

            contentItem: ListView {
                objectName: "familiesList"
                implicitHeight: 300
                clip: true
                model: details.familyList

                BusyIndicator {
                    objectName: "familiesBusy"
                    anchors.centerIn: parent
                    running: details.familyListLoading
                    visible: running
                }
                delegate: ColumnLayout {
                    id: frow
                    required property string name
                    required property string card
                    width: ListView.view.width
                    spacing: 0
                    Label {
                        text: frow.name
                        font.bold: true
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                    }
                    Label {
                        text: "رقم البطاقة: " + frow.card
                        color: AppStyle.muted
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Layout.bottomMargin: 6
                    }
                }
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "closeFamiliesButton"
                    text: "إغلاق"
                    flat: true
                    Accessible.name: text
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
            }
        }

    }

    // Correcting the received quantities: one field per material of the ration.
    Component {
        id: correctionDialogComponent
        Dialog {
            id: correctionDialog
            objectName: "rationCorrectionDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 32 : 320, 460)
            height: Math.min(implicitHeight, parent ? parent.height - 48 : 600)
            modal: true
            closePolicy: Popup.NoAutoClose
            title: "تعديل كميات الحصة رقم " + details.rationNumber
            background: Rectangle {
                color: AppStyle.surface
                radius: AppStyle.radius
                border.color: AppStyle.outline
            }

            property var fields: []

            // The texts as typed, one per material, in the form's order.
            function typedTexts(): var {
                const texts = []
                for (let i = 0; i < fieldRepeater.count; ++i)
                    texts.push(fieldRepeater.itemAt(i).typed)
                return texts
            }

            function openForm() {
                fields = details.correctionFields()
                // The messages of a former opening stay out of view until the next save.
                errorsShown = false
                open()
            }
            property bool errorsShown: false

            contentItem: Flickable {
                implicitHeight: form.implicitHeight
                contentHeight: form.implicitHeight
                clip: true
                ColumnLayout {
                    id: form
                    width: parent.width
                    spacing: AppStyle.spacing
                    Repeater {
                        id: fieldRepeater
                        model: correctionDialog.fields
                        delegate: ColumnLayout {
                            id: cfield
                            required property var modelData
                            required property int index
                            readonly property string typed: input.text
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: cfield.modelData.name
                                color: AppStyle.muted
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: AppStyle.spacing
                                TextField {
                                    id: input
                                    objectName: "quantityField" + cfield.index
                                    text: cfield.modelData.text
                                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                                    horizontalAlignment: TextInput.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: cfield.modelData.name
                                }
                                Label {
                                    text: cfield.modelData.unit
                                    color: AppStyle.muted
                                }
                            }
                            Label {
                                objectName: "quantityError" + cfield.index
                                readonly property string message: correctionDialog.errorsShown
                                    && cfield.index < details.correctionErrors.length
                                    ? details.correctionErrors[cfield.index] : ""
                                visible: message !== ""
                                text: message
                                color: AppStyle.failure
                                font.pixelSize: 12
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                Accessible.name: text
                            }
                        }
                    }
                }
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "cancelCorrectionButton"
                    text: "إلغاء"
                    flat: true
                    Accessible.name: text
                    onClicked: correctionDialog.close()
                }
                Button {
                    objectName: "saveCorrectionButton"
                    text: "حفظ التعديلات"
                    flat: true
                    Accessible.name: text
                    onClicked: {
                        correctionDialog.errorsShown = true
                        details.saveCorrection(correctionDialog.typedTexts())
                    }
                }
            }
        }

    }

    // Deleting the ration with all its delivery records.
    Component {
        id: deleteDialogComponent
        Dialog {
            id: deleteDialog
            objectName: "deleteRationDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 32 : 320, 440)
            modal: true
            closePolicy: Popup.NoAutoClose
            background: Rectangle {
                color: AppStyle.surface
                radius: AppStyle.radius
                border.color: AppStyle.outline
            }

            header: RowLayout {
                spacing: AppStyle.spacing
                IconImage {
                    source: AppStyle.icon("warning")
                    sourceSize: Qt.size(AppStyle.iconSize, AppStyle.iconSize)
                    color: root.red
                    Layout.leftMargin: 24
                    Layout.topMargin: 20
                }
                Label {
                    text: "تأكيد الحذف النهائي"
                    font.pixelSize: 19
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.rightMargin: 24
                    Accessible.name: text
                }
            }

            contentItem: ColumnLayout {
                spacing: AppStyle.spacing * 1.5
                Label {
                    objectName: "deleteWhat"
                    text: "أنت على وشك حذف الحصة رقم \"" + details.rationNumber + "\" نهائياً."
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    text: "سيتم حذف هذه الحصة وجميع سجلات التسليم المرتبطة بها بشكل دائم."
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    text: "لا يمكن التراجع عن هذا الإجراء!"
                    // Dark red, lightened enough to read on the dark surface.
                    color: Material.color(Material.Red, Material.Shade300)
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
            }

            footer: DialogButtonBox {
                Button {
                    objectName: "cancelDeleteButton"
                    text: "إلغاء"
                    flat: true
                    Accessible.name: text
                    onClicked: deleteDialog.close()
                }
                Button {
                    objectName: "confirmDeleteButton"
                    text: "نعم، قم بالحذف"
                    icon.source: AppStyle.icon("delete")
                    icon.color: "#FFFFFF"
                    Material.foreground: "#FFFFFF"
                    Accessible.name: text
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: Material.color(Material.Red, Material.Shade700)
                    }
                    onClicked: {
                        deleteDialog.close()
                        details.deleteRation()
                    }
                }
            }
        }
    }
}
