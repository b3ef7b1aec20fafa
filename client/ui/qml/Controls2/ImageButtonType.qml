import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// A button that is only an image, with a round highlight.
Button {
    id: root

    property bool isFocusable: true
    property string image
    property color imageColor: CorvelStyle.color.paleGray
    property color hoveredColor: CorvelStyle.color.translucentWhite
    property int imageSize: 24

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    display: AbstractButton.IconOnly
    icon.source: image
    icon.color: imageColor
    icon.width: imageSize
    icon.height: imageSize
    Accessible.name: text

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    background: Rectangle {
        radius: 12
        color: root.hovered || root.down ? root.hoveredColor : CorvelStyle.color.transparent
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent
        border.width: root.activeFocus ? 2 : 0
    }
}
