import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// A value on a scale; the arrows left and right move it, Tab moves on.
Slider {
    id: root

    property bool isFocusable: true

    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: root.availableWidth
        height: implicitHeight
        radius: 2
        color: CorvelStyle.color.slateGray

        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: CorvelStyle.color.goldenApricot
        }
    }

    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: 10
        color: root.pressed ? CorvelStyle.color.lightGray : CorvelStyle.color.paleGray
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.charcoalGray
        border.width: 2
    }
}
