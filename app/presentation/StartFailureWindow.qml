import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Sunbulon

// Shown instead of the application when its own database cannot be opened:
// the agent learns why and what to do, instead of a sign-in screen whose
// every request fails.
ApplicationWindow {
    id: root
    objectName: "StartFailureWindow"

    // The database file was refused because it is damaged (it was left as it is).
    property bool damaged: false
    property string databasePath

    width: 420
    height: 480
    visible: true
    title: " سنبلون "

    Material.theme: Material.Dark
    Material.primary: Material.Teal
    Material.accent: Material.Teal
    Material.background: AppStyle.background
    font.family: AppStyle.fontFamily

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppStyle.padding * 2
        spacing: AppStyle.padding

        Item { Layout.fillHeight: true }

        Label {
            objectName: "failureTitle"
            text: root.damaged ? "ملف بيانات سنبلون تالف" : "تعذّر تشغيل بيانات سنبلون"
            font.pixelSize: 22
            font.bold: true
            color: Material.color(Material.Red, Material.Shade300)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "failureText"
            text: root.damaged
                  ? "لم يُفتح الملف ولم يُغيَّر فيه أي شيء. استرجع بياناتك من نسخة احتياطية، أو تواصل مع الدعم الفني."
                  : "لا يمكن فتح التطبيق الآن. أعد تشغيل الحاسوب ثم حاول مجدداً، أو تواصل مع الدعم الفني."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: text
        }
        Label {
            objectName: "failurePath"
            visible: root.databasePath !== ""
            // The path reads left to right, whatever the window's direction.
            text: "\u200E" + root.databasePath
            color: AppStyle.muted
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: root.databasePath
        }

        Item { Layout.fillHeight: true }

        Button {
            objectName: "closeButton"
            text: "إغلاق"
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            onClicked: Qt.quit()
        }
    }
}
