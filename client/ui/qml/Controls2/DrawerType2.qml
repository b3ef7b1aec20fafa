import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Style 1.0

// A sheet that rises from the bottom of the window. While it is open the
// keyboard stays inside it.
Drawer {
    id: root

    property bool isFocusable: false
    property real heightFraction: 0.5
    readonly property Item windowOverlay: T.Overlay.overlay

    edge: Qt.BottomEdge
    width: windowOverlay ? windowOverlay.width : 380
    height: Math.max(implicitHeight, (windowOverlay ? windowOverlay.height : 680) * heightFraction)
    modal: true
    padding: 16

    background: Rectangle {
        color: CorvelStyle.color.onyxBlack
        border.color: CorvelStyle.color.slateGray
        radius: 16
    }

    onOpened: FocusController.pushRootObject(root)
    onClosed: FocusController.dropRootObject(root)
}
