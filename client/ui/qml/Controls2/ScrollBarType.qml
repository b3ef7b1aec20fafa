import QtQuick
import QtQuick.Controls.Basic
import Style 1.0

// A slim scroll bar that shows while there is something to scroll.
ScrollBar {
    id: root

    property bool isFocusable: false

    policy: ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: 4
        implicitHeight: 4
        radius: 2
        color: root.pressed ? CorvelStyle.color.paleGray : CorvelStyle.color.charcoalGray
        opacity: root.active ? 1 : 0.5
    }
}
