import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// A tab shown as an image, tinted while it is the current one.
TabButton {
    id: root

    property bool isFocusable: true
    property string image
    property bool isSelected: checked

    implicitHeight: 56
    hoverEnabled: true
    display: AbstractButton.IconOnly
    icon.source: image
    icon.width: 24
    icon.height: 24
    icon.color: isSelected ? CorvelStyle.color.goldenApricot : CorvelStyle.color.mutedGray
    Accessible.name: text

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    background: Rectangle {
        color: root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent
        border.width: root.activeFocus ? 2 : 0
    }
}
