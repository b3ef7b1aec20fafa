import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// One choice of a few set side by side: a segment that lights up when chosen.
RadioButton {
    id: root

    property bool isFocusable: true

    implicitHeight: 40
    hoverEnabled: true
    indicator: null

    Keys.onPressed: (event) => FocusKeys.checkKeys(FocusController, event, root)

    contentItem: ButtonTextType {
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        color: root.checked ? CorvelStyle.color.midnightBlack : CorvelStyle.color.paleGray
    }

    background: Rectangle {
        radius: 12
        color: root.checked ? CorvelStyle.color.goldenApricot
                            : root.hovered ? CorvelStyle.color.translucentWhite : CorvelStyle.color.transparent
        border.color: root.activeFocus ? CorvelStyle.color.paleGray : CorvelStyle.color.charcoalGray
    }
}
