import QtQuick
import QtQuick.Controls.Basic
import Style 1.0

// The row of tabs at the foot of the page stack.
TabBar {
    id: root

    property bool isFocusable: false

    background: Rectangle {
        color: CorvelStyle.color.onyxBlack
        border.color: CorvelStyle.color.slateGray
    }
}
