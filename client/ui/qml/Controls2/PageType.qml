import QtQuick
import QtQuick.Controls.Basic

// The base of every page. Once the page has been shown for a moment, the
// focus leaves whatever popup was open and starts at the window's default
// item. A page that is never shown (the hidden page stack) never takes it.
Item {
    id: root

    property bool isFocusable: false
    property StackView stackView: StackView.view
    property int focusDelay: 200

    Timer {
        id: focusTimer
        interval: root.focusDelay
        onTriggered: {
            if (!root.visible)
                return
            FocusController.resetRootObject()
            FocusController.setFocusOnDefaultItem()
        }
    }

    onVisibleChanged: if (visible) focusTimer.restart()
    Component.onCompleted: if (visible) focusTimer.restart()
}
