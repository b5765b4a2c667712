import QtQuick
import QtQuick.Controls
import Sunbulon

// The four tabs. Only the selected tab's screen exists: leaving a tab destroys
// it and coming back creates it anew, so each tab loads its data on every visit.
Page {
    id: root
    objectName: "MainScreen"

    readonly property var tabs: [
        { label: "الرئيسية", icon: "home", screen: homeScreen },
        { label: "تسليم العوائل", icon: "people", screen: subscribersScreen },
        { label: "المتعهدين", icon: "truck", screen: contractorsScreen },
        { label: "الأرشيف", icon: "history", screen: historyScreen }
    ]

    // A card held to the scanner opens its family, whichever tab shows.
    CardScannerViewModel {
        id: scanner
        services: Services
        messageBar: MessageBar
        screen: root
        active: AppNavigator.depth === 1 && !(AppNavigator.stack && AppNavigator.stack.busy)
        onFamilyFound: (subscriber) => AppNavigator.push(Qt.resolvedUrl("../subscriber_details/SubscriberDetailsScreen.qml"),
                                                         { subscriber: subscriber }, null)
    }

    // F1: the help page of the screen shown, a tab or a screen pushed over them.
    Shortcut {
        sequences: ["F1"]
        context: Qt.ApplicationShortcut
        onActivated: {
            const top = AppNavigator.stack ? AppNavigator.stack.currentItem : null
            if (top && top.objectName === "HelpScreen")
                return
            const topic = AppNavigator.depth > 1 && top ? top.objectName : (body.item ? body.item.objectName : "")
            AppNavigator.push(Qt.resolvedUrl("../help/HelpScreen.qml"), { topic: topic }, null)
        }
    }

    Loader {
        id: body
        objectName: "tabBody"
        anchors.fill: parent
        sourceComponent: root.tabs[NavigationProvider.selectedIndex].screen
    }

    footer: TabBar {
        id: tabBar
        objectName: "mainTabBar"
        position: TabBar.Footer
        currentIndex: NavigationProvider.selectedIndex

        Repeater {
            model: root.tabs

            TabButton {
                id: tab
                required property var modelData
                required property int index

                objectName: "tab" + index
                text: modelData.label
                icon.source: AppStyle.icon(modelData.icon)
                display: AbstractButton.TextUnderIcon
                Accessible.name: text
                // Also on the current tab: a tap puts the families list back to view mode.
                onClicked: NavigationProvider.setIndex(index)
                background: RowBackground { control: tab }
            }
        }
    }

    Component { id: homeScreen; HomeScreen {} }
    Component { id: subscribersScreen; SubscribersScreen {} }
    Component { id: contractorsScreen; ContractorsListScreen {} }
    Component { id: historyScreen; HistoryScreen {} }
}
