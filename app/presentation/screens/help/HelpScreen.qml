pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// A short help page for the screen the agent is on (F1, or the title bar's
// help button), with the program's version and the support contact.
Page {
    id: root
    objectName: "HelpScreen"

    // The objectName of the screen the help is about.
    required property string topic

    readonly property var pages: ({
        "HomeScreen": {
            title: "الشاشة الرئيسية",
            lines: [
                "تعرض أرقام آخر حصة: المستلم من كل مادة والمستحق للعوائل وما سُلّم منها وما بقي.",
                "زر «تسجيل حصة جديدة» يسجل الحصة التي استلمتها هذا الشهر مع كمياتها.",
                "من البطاقات تصل إلى العوائل والمواد وسجل الحصص وملفك الشخصي ودليل اليوم الأول.",
                "يمكنك تمرير بطاقة العائلة على الماسح الضوئي في أي تبويب لفتح صفحتها مباشرة."
            ]
        },
        "SubscribersScreen": {
            title: "تسليم العوائل",
            lines: [
                "اكتب اسم رب الأسرة أو رقم البطاقة في البحث، واضغط Enter لفتح العائلة إذا ظهرت وحدها.",
                "الأزرار في الأعلى تصفي القائمة: المستلمون وغير المستلمين والمديونون والمحجوبون.",
                "من شريط العنوان تطبع القائمة الظاهرة أو تحفظها في ملف، وتطبع بطاقات العوائل الظاهرة برمزها.",
                "زر الإضافة في الأسفل يفتح نموذج عائلة جديدة."
            ]
        },
        "SubscriberDetailsScreen": {
            title: "صفحة العائلة",
            lines: [
                "اختر الحصة ثم سلّم المواد كلها أو بعضها؛ الكميات محسوبة بعدد أفراد العائلة.",
                "بعد التسليم يمكنك طباعة وصل الاستلام، وفي الأعلى زر طباعة بطاقة العائلة.",
                "من هذه الصفحة تسجل دين العائلة وملاحظاته وتعدل معلوماتها."
            ]
        },
        "ContractorsListScreen": {
            title: "المتعهدون",
            lines: [
                "المتعهد يستلم حصص مجموعة من العوائل ويوصلها إليها.",
                "أضف متعهداً واختر عوائله، ثم سجّل ما سلّمه عنها دفعة واحدة."
            ]
        },
        "HistoryScreen": {
            title: "الأرشيف",
            lines: [
                "اختر شهراً لترى الحصص المسجلة فيه وما سُلّم منها لكل عائلة.",
                "يمكنك حفظ تقرير الشهر أو طباعته."
            ]
        },
        "ItemsScreen": {
            title: "المواد",
            lines: [
                "لكل مادة اسم ووحدة وحصة للفرد الواحد.",
                "البرنامج يضرب حصة الفرد بعدد أفراد كل عائلة ليحسب ما تستحقه."
            ]
        },
        "GuideScreen": {
            title: "دليل اليوم الأول",
            lines: [
                "أربع خطوات: ملفك الشخصي، ثم موادك، ثم عوائلك، ثم حصتك الأولى.",
                "كل خطوة تفتح الشاشة التي تنجزها، ويمكنك تخطيها والعودة إليها من صف الخطوات في الأعلى.",
                "يفتح الدليل حيث توقفت، ويمكنك العودة إليه من الشاشة الرئيسية."
            ]
        }
    })
    readonly property var page: pages[topic] ?? {
        title: "سنبلون",
        lines: ["تنقّل بين التبويبات في الأسفل، واضغط F1 في أي شاشة لصفحة مساعدتها."]
    }

    title: "مساعدة: " + page.title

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
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * AppStyle.padding
        clip: true

        ColumnLayout {
            id: column
            x: (parent.width - width) / 2
            y: AppStyle.padding
            width: Math.min(body.width - 2 * AppStyle.padding, AppStyle.contentWidth)
            spacing: AppStyle.spacing

            Repeater {
                model: root.page.lines
                Label {
                    required property string modelData
                    required property int index
                    objectName: "helpLine" + index
                    text: "• " + modelData
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: modelData
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: AppStyle.padding
                implicitHeight: 1
                color: AppStyle.outline
            }
            Label {
                objectName: "helpSupport"
                visible: AppSettings.supportNumber !== ""
                // The number to call, for a computer without WhatsApp.
                text: "للاتصال بالدعم الفني: " + AppSettings.supportNumber
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
            Label {
                objectName: "aboutLine"
                text: "سنبلون، الإصدار " + Qt.application.version
                color: AppStyle.muted
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Accessible.name: text
            }
        }
    }
}
