import QtQuick
import Style 1.0
import "TextTypes"

// A small rounded mark next to a title ("New", "Default").
Rectangle {
    id: root

    property bool isFocusable: false
    property string text
    property color textColor: CorvelStyle.color.midnightBlack

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: CorvelStyle.color.goldenApricot

    BadgeTextType {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, 200)
        text: root.text
        textFormat: Text.PlainText
        color: root.textColor
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
