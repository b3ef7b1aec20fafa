import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// A whole number within bounds (ports, sizes); the arrows up and down change
// it, Tab moves on.
SpinBox {
    id: root

    property bool isFocusable: true

    editable: true
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 16
    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 44
        radius: 12
        color: CorvelStyle.color.onyxBlack
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.slateGray
    }
}
