import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Sunbulon

// A static legal page: its heading, the date of the last update, a divider and
// the numbered sections, built from four kinds of block:
//   { kind: "section", text }    a section title
//   { kind: "paragraph", text }  a paragraph of body text
//   { kind: "bullet", text }     a bullet item
// The back button of the app bar closes the page.
Page {
    id: root

    property string heading
    property var blocks: []

    header: AppToolBar {
        objectName: "appBar"
        background: Rectangle {
            color: AppStyle.surface
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppStyle.outline
            }
        }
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
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.TitleBar
                Accessible.name: text
            }
        }
    }

    Flickable {
        id: flick
        objectName: "legalBody"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 2 * 16
            spacing: 0

            Heading {
                objectName: "legalHeading"
                Layout.fillWidth: true
                text: root.heading
            }
            Paragraph {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "آخر تحديث: ١ أكتوبر ٢٠٢٥"
                horizontalAlignment: Text.AlignHCenter
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: 32
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: AppStyle.outline
                }
            }

            Repeater {
                model: root.blocks
                delegate: Loader {
                    id: block
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.topMargin: modelData.kind === "section" ? 16 : modelData.kind === "bullet" ? 4 : 0
                    Layout.bottomMargin: modelData.kind === "section" ? 8 : 0
                    sourceComponent: modelData.kind === "section" ? sectionTitle
                                   : modelData.kind === "bullet" ? bullet : paragraph

                    // The block's data read inside components Qt 6.4's linter cannot follow; its
                    // remedy, bound components, draws the sections empty here.
                    // qmllint disable unqualified
                    Component {
                        id: sectionTitle
                        SectionTitle { text: block.modelData.text }
                    }
                    Component {
                        id: paragraph
                        Paragraph { text: block.modelData.text }
                    }
                    Component {
                        id: bullet
                        Bullet { text: block.modelData.text }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }

    component Heading: Label {
        font.pixelSize: 24
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component SectionTitle: Label {
        font.pixelSize: 20
        font.bold: true
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // A line height of 1.6 times the text size.
    component Paragraph: Label {
        font.pixelSize: 15
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(font.pixelSize * 1.6)
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        Accessible.name: text
    }

    // A bold bullet, and its paragraph wrapping beside it, indented from the start.
    component Bullet: Item {
        id: item
        property string text
        implicitHeight: Math.max(mark.implicitHeight, body.implicitHeight)
        Label {
            id: mark
            anchors.left: parent.left
            anchors.leftMargin: 8
            text: "• "
            font.pixelSize: 16
            font.bold: true
        }
        Paragraph {
            id: body
            anchors.left: mark.right
            anchors.leftMargin: 2
            anchors.right: parent.right
            text: item.text
        }
    }
}
