import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A tab named by a text, underlined while it is the current one.
TabButton {
    id: root

    property bool isFocusable: true

    hoverEnabled: true

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    contentItem: ButtonTextType {
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        color: root.checked ? CorvelStyle.color.goldenApricot : CorvelStyle.color.paleGray
    }

    background: Rectangle {
        color: root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.transparent

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 2
            visible: root.checked
            color: CorvelStyle.color.goldenApricot
        }
    }
}
