pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// The guide for the first day: the profile, the materials, the families and
// the first ration, one step at a time. Each step opens the screen that does
// it; back here, the guide sees what was done and moves on. A step can be
// skipped and gone back to from the row of steps; the guide opens where the
// agent stopped.
Page {
    id: root
    objectName: "GuideScreen"
    title: "دليل اليوم الأول"

    readonly property var steps: [
        {
            title: "الملف الشخصي",
            text: "اكتب اسمك ورقم وكالتك وعنوانك: يطبعها البرنامج على كل وصل وكل قائمة تسلّمها للعوائل.",
            action: "تعبئة الملف الشخصي",
            screen: "../profile/ProfileScreen.qml"
        },
        {
            title: "المواد",
            text: "أضف المواد التي توزعها. الحصة التي تكتبها لكل مادة هي حصة الفرد الواحد، ويضربها البرنامج بعدد أفراد كل عائلة.",
            action: "فتح شاشة المواد",
            screen: "../items/ItemsScreen.qml"
        },
        {
            title: "العوائل",
            text: "أضف العوائل التي تخدمها: اسم رب الأسرة ورقم البطاقة التموينية وعدد الأفراد. يمكنك إضافة عائلة بعد أخرى من النموذج نفسه، أو استيراد قائمتك كلها من ملف إكسل أو CSV.",
            action: "إضافة عائلة",
            screen: "../subscribers/AddSubscriberScreen.qml",
            importScreen: "../import/ImportScreen.qml"
        },
        {
            title: "الحصة الأولى",
            text: "سجّل الحصة التي استلمتها هذا الشهر، ثم سلّمها للعوائل من تبويب تسليم العوائل.",
            action: "تسجيل الحصة المستلمة",
            screen: ""
        }
    ]

    GuideViewModel {
        id: guide
        services: Services
        messageBar: MessageBar
    }

    // The first ration's step records here, as the home screen does.
    RecordRationFlow {
        id: recordRation
    }
    Connections {
        target: recordRation.recorder
        function onFinished(stored: bool) { guide.refresh() }
    }

    function openStep(index: int) {
        const screen = root.steps[index].screen
        if (screen === "") {
            recordRation.start()
            return
        }
        AppNavigator.push(Qt.resolvedUrl(screen), {}, function (result) { guide.refresh() })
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
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            ToolButton {
                objectName: "guideHelpButton"
                icon.source: AppStyle.icon("info")
                ToolTip.text: "مساعدة"
                ToolTip.visible: hovered
                Accessible.name: ToolTip.text
                onClicked: AppNavigator.push(Qt.resolvedUrl("../help/HelpScreen.qml"), { topic: "GuideScreen" }, null)
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * AppStyle.padding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (parent.width - width) / 2
            y: AppStyle.padding
            width: Math.min(body.width - 2 * AppStyle.padding, AppStyle.contentWidth)
            spacing: AppStyle.spacing

            // The four steps, each reachable at any time.
            RowLayout {
                Layout.fillWidth: true
                spacing: AppStyle.spacing
                Repeater {
                    model: root.steps.length
                    Button {
                        id: chip
                        required property int index
                        readonly property string state: guide.states[index] ?? "open"
                        readonly property bool current: guide.current === index && !guide.finished
                        objectName: "guideStep" + index
                        Layout.fillWidth: true
                        flat: true
                        text: (state === "done" ? "✓ " : "") + (index + 1) + ". " + root.steps[index].title
                        font.bold: current
                        Material.foreground: state === "done" ? AppStyle.primary
                                           : state === "skipped" ? AppStyle.muted : AppStyle.foreground
                        Accessible.name: root.steps[index].title
                                         + (state === "done" ? "، تمت" : state === "skipped" ? "، تم تخطيها" : "")
                        background: Rectangle {
                            implicitHeight: 40
                            radius: AppStyle.radius
                            color: chip.current ? Qt.darker(AppStyle.primary, 1.8) : "transparent"
                            border.color: chip.current ? AppStyle.primary : AppStyle.outline
                            border.width: 1
                        }
                        onClicked: guide.goTo(index)
                    }
                }
            }

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: guide.loading
                visible: guide.loading
            }

            // The step at hand.
            Card {
                objectName: "guideCard"
                visible: !guide.loading && !guide.finished
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: AppStyle.spacing
                    Label {
                        objectName: "guideStepTitle"
                        text: "الخطوة " + (guide.current + 1) + " من 4: " + root.steps[guide.current].title
                        font.pixelSize: 18
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        objectName: "guideStepText"
                        text: root.steps[guide.current].text
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    // What the account holds for this step so far.
                    Label {
                        objectName: "guideStepStatus"
                        text: guide.current === 0 ? (guide.agentName !== "" ? "الاسم المسجل: " + guide.agentName : "لم يُكتب اسمك بعد.")
                            : guide.current === 1 ? (guide.itemCount > 0 ? "لديك " + guide.itemCount + " من المواد." : "لم تضف أي مادة بعد.")
                            : guide.current === 2 ? (guide.familyCount > 0 ? "لديك " + guide.familyCount + " عائلة تضم " + guide.personCount + " فرداً." : "لم تضف أي عائلة بعد.")
                            : (guide.states[3] === "done" ? "سُجّلت حصتك الأولى." : "لم تسجل أي حصة بعد.")
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    // The first ration: what the families are due of each material.
                    ColumnLayout {
                        visible: guide.current === 3 && guide.dueQuantities.length > 0
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: "الكمية المستحقة لعوائلك من كل مادة:"
                            font.bold: true
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            Accessible.name: text
                        }
                        Repeater {
                            model: guide.current === 3 ? guide.dueQuantities : []
                            RowLayout {
                                id: dueRow
                                required property var modelData
                                required property int index
                                objectName: "guideDue" + index
                                Layout.fillWidth: true
                                Label {
                                    text: dueRow.modelData.name
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    Accessible.name: text
                                }
                                Label {
                                    text: dueRow.modelData.due
                                    font.bold: true
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppStyle.spacing
                        FilledButton {
                            objectName: "guideAction"
                            text: root.steps[guide.current].action
                            Accessible.name: text
                            onClicked: root.openStep(guide.current)
                        }
                        // The families step: the agent's whole list from a spreadsheet.
                        Button {
                            objectName: "guideImport"
                            visible: root.steps[guide.current].importScreen !== undefined
                            flat: true
                            text: "استيراد من ملف"
                            Accessible.name: text
                            onClicked: AppNavigator.push(Qt.resolvedUrl(root.steps[guide.current].importScreen), {},
                                                         function (result) { guide.refresh() })
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "guideSkip"
                            flat: true
                            text: guide.states[guide.current] === "done" ? "التالي" : "تخطي هذه الخطوة"
                            Accessible.name: text
                            onClicked: guide.skip()
                        }
                    }
                }
            }

            // Through: what comes next.
            Card {
                objectName: "guideFinished"
                visible: !guide.loading && guide.finished
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: AppStyle.spacing
                    Label {
                        text: guide.allDone
                              ? "أنهيت خطوات اليوم الأول." : "وصلت إلى نهاية الدليل، وبقيت خطوات يمكنك العودة إليها من الأعلى."
                        font.pixelSize: 18
                        font.bold: true
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    Label {
                        text: "يمكنك فتح هذا الدليل مرة أخرى من الشاشة الرئيسية، وفتح صفحة المساعدة لأي شاشة بالضغط على F1."
                        color: AppStyle.muted
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        Accessible.name: text
                    }
                    FilledButton {
                        objectName: "guideClose"
                        text: "إغلاق الدليل"
                        Accessible.name: text
                        onClicked: AppNavigator.close(root, undefined)
                    }
                }
            }
        }
    }
}
