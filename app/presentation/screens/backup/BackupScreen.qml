pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The agent's own copies of his records: the last daily snapshot of the
// built-in backend, a backup file saved where he chooses (a USB stick), a
// restore from one after he has seen what it holds, and the export of his
// data (and its import into the built-in backend).
Page {
    id: root
    objectName: "BackupScreen"

    title: "النسخ الاحتياطي"

    BackupViewModel {
        id: model
        objectName: "backupModel"
        services: Services
        messageBar: MessageBar
        dashboard: DashboardProvider
        onRestoreReady: restoreConfirmation.open()
    }

    header: AppToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                icon.source: AppStyle.icon("back")
                Accessible.name: "رجوع"
                enabled: !model.busy
                onClicked: AppNavigator.close(root, undefined)
            }
            Label {
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
    }

    component Heading: Label {
        font.pixelSize: 17
        font.bold: true
        color: AppStyle.primary
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }

    component Note: Label {
        color: AppStyle.muted
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        Accessible.name: text
    }

    component ActionButton: Button {
        id: action
        required property string iconName
        icon.source: AppStyle.icon(action.iconName)
        enabled: !model.busy
        Layout.fillWidth: true
        Accessible.name: text
        // Drawn here: the software renderer draws no Material elevation.
        background: Rectangle {
            implicitHeight: 44
            radius: 8
            color: action.down ? Qt.darker(AppStyle.card, 1.2) : AppStyle.card
            border.color: action.enabled ? AppStyle.primary : AppStyle.outline
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * AppStyle.padding
        clip: true

        ColumnLayout {
            id: column
            y: AppStyle.padding
            width: Math.min(parent.width - 2 * AppStyle.padding, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: AppStyle.spacing * 2

            Card {
                visible: model.builtIn
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "آخر نسخة تلقائية" }
                    Label {
                        objectName: "lastSnapshotLabel"
                        text: model.hasSnapshot ? model.lastSnapshotTime + "، الحجم " + model.lastSnapshotSize
                                                : "لم تُؤخذ نسخة تلقائية بعد."
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Note {
                        text: "تُؤخذ نسخة من بياناتك كل يوم في مجلد النسخ بجانب قاعدة البيانات، وتُحفظ آخر 7 نسخ يومية و4 أسبوعية. احفظ نسخة في ملف على ذاكرة خارجية لتبقى بياناتك إن تلف الجهاز."
                    }
                    ActionButton {
                        objectName: "saveCopyButton"
                        iconName: "save"
                        text: "حفظ نسخة في ملف…"
                        onClicked: model.askSaveCopy()
                    }
                    ActionButton {
                        objectName: "restoreButton"
                        iconName: "history"
                        text: "استرجاع من نسخة…"
                        onClicked: model.askRestore()
                    }
                }
            }

            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    spacing: AppStyle.spacing
                    Heading { text: "تصدير بياناتي" }
                    Note {
                        text: "كل عوائلك وحصصك وتسليماتك وموادك ومتعهديك في ملف واحد، يمكن استيراده في الخادم المدمج على أي جهاز."
                    }
                    ActionButton {
                        objectName: "exportButton"
                        iconName: "download"
                        text: "تصدير بياناتي"
                        onClicked: model.askExport()
                    }
                    ActionButton {
                        objectName: "importButton"
                        visible: model.builtIn
                        iconName: "outbox"
                        text: "استيراد بيانات مُصدَّرة…"
                        onClicked: model.askImport()
                    }
                }
            }

            // The work in progress, until it ends.
            ColumnLayout {
                objectName: "progressPanel"
                visible: model.busy
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                Label {
                    text: model.busyText
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                ProgressBar {
                    objectName: "progressBar"
                    from: 0
                    to: 1
                    value: model.progress
                    Layout.fillWidth: true
                    Accessible.name: model.busyText
                }
            }
        }
    }

    ConfirmDialog {
        id: restoreConfirmation
        objectName: "restoreConfirmation"
        title: "استرجاع من نسخة"
        message: model.pendingRestoreText
        yesText: "استرجاع"
        noText: "تراجع"
        header: Label {
            text: restoreConfirmation.title
            font.pixelSize: 18
            font.bold: true
            horizontalAlignment: Text.AlignLeft
            padding: 24
            bottomPadding: 0
            Accessible.name: text
        }
        onAnswered: (yes) => {
            if (yes)
                model.confirmRestore()
            else
                model.cancelRestore()
        }
    }
}
