import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "TextTypes"

// A short explanation shown over a control while the pointer rests on it.
ToolTip {
    id: root

    property bool isFocusable: false

    delay: 500

    contentItem: SmallTextType {
        text: root.text
        textFormat: Text.PlainText
        color: CorvelStyle.color.midnightBlack
        maximumLineCount: 6
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 8
        color: CorvelStyle.color.paleGray
    }
}
