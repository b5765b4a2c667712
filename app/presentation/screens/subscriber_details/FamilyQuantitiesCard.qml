pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sunbulon

// How much of each material the family is due for the selected ration, or
// the hint to pick one.
Card {
    id: card
    objectName: "quantitiesCard"

    required property SubscriberDetailsViewModel model

    Layout.fillWidth: true

    ColumnLayout {
        width: parent.width
        spacing: AppStyle.spacing

        Label {
            objectName: "quantitiesHint"
            visible: card.model.selectedRationId === ""
            text: "👆 اضغط على حصة من الأسفل لعرض كمياتها المطلوبة"
            color: AppStyle.muted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.topMargin: AppStyle.spacing
            Layout.bottomMargin: AppStyle.spacing
            Accessible.name: text
        }

        Label {
            objectName: "quantitiesHeading"
            visible: card.model.selectedRationId !== ""
            text: "الكميات المطلوبة للحصة رقم: " + card.model.selectedRationNumber
                  + " (لـ " + card.model.persons + " أفراد)"
            color: AppStyle.primary
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Accessible.name: text
        }

        BusyIndicator {
            objectName: "personsBusy"
            visible: card.model.personsPending
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 32
            Layout.preferredWidth: 32
            Accessible.name: "جاري التحميل"
        }

        Label {
            objectName: "quantitiesEmpty"
            visible: card.model.selectedRationId !== "" && !card.model.personsPending
                     && card.model.quantityLines.length === 0
            text: "لا توجد تفاصيل مواد لهذه الحصة."
            color: AppStyle.muted
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.name: text
        }

        Repeater {
            model: card.model.personsPending ? [] : card.model.quantityLines
            delegate: RowLayout {
                id: line
                required property var modelData
                required property int index
                spacing: AppStyle.spacing
                Layout.fillWidth: true
                Label {
                    objectName: "quantityName" + line.index
                    text: line.modelData.name
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    Accessible.name: text
                }
                Label {
                    objectName: "quantityAmount" + line.index
                    text: line.modelData.amount
                    font.bold: true
                    Accessible.name: text
                }
            }
        }
    }
}
