import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Style 1.0
import "TextTypes"

// A message in the middle of the window with a close button. A moment after
// it opens, the keyboard stays inside it, starting on the close button.
Popup {
    id: root

    property bool isFocusable: false
    property string text
    property string closeButtonText: qsTr("Close")
    property int focusDelay: 200
    readonly property alias closeButton: closeButton
    property bool rootPushed: false

    anchors.centerIn: T.Overlay.overlay
    width: Math.min(360, T.Overlay.overlay ? T.Overlay.overlay.width - 40 : 360)
    modal: true
    padding: 16

    background: Rectangle {
        color: CorvelStyle.color.paleGray
        radius: 8
    }

    Timer {
        id: focusTimer
        interval: root.focusDelay
        onTriggered: {
            FocusController.pushRootObject(root)
            root.rootPushed = true
            FocusController.setFocusItem(closeButton)
        }
    }

    onOpened: focusTimer.restart()
    onClosed: {
        focusTimer.stop()
        if (rootPushed)
            FocusController.dropRootObject(root)
        rootPushed = false
    }

    contentItem: RowLayout {
        spacing: 12

        SmallTextType {
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            color: CorvelStyle.color.midnightBlack
            maximumLineCount: 8
            elide: Text.ElideRight
        }

        BasicButtonType {
            id: closeButton
            objectName: "popupCloseButton"
            text: root.closeButtonText
            implicitHeight: 40
            defaultColor: CorvelStyle.color.transparent
            hoveredColor: CorvelStyle.color.lightGray
            textColor: CorvelStyle.color.midnightBlack
            onClicked: root.close()
        }
    }
}
