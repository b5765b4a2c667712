pragma Singleton
import QtQuick

// The columns of the families list on a wide window: their widths, shared by
// the header and the rows, and how a row writes its debt and its state. It
// imports nothing of the module, as a singleton of it must not.
QtObject {
    // The window is wide enough for the columns from here on.
    readonly property int wideFrom: 1200
    readonly property int persons: 72
    readonly property int phone: 150
    readonly property int debt: 130
    readonly property int state: 130

    function debtText(amount: real): string {
        return "\u200E" + (Math.round(amount * 100) / 100).toString() + " د.ع"
    }
    // SubscribersViewModel.RationState: -1 unknown, 0 none, 1 partial, 2 full.
    function stateText(state: int): string {
        switch (state) {
        case 2: return "مستلم"
        case 1: return "مستلم جزئياً"
        case 0: return "لم يستلم"
        default: return "—"
        }
    }
}
