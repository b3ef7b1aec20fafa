import QtQuick
import QtQuick.Layouts
import Style 1.0
import "TextTypes"

// An image with a text beside it, for statements that take no action.
RowLayout {
    id: root

    property bool isFocusable: false
    property string imageSource
    property string text

    spacing: 12

    Image {
        Layout.alignment: Qt.AlignTop
        visible: root.imageSource !== ""
        source: root.imageSource
        sourceSize: Qt.size(24, 24)
    }

    ParagraphTextType {
        Layout.fillWidth: true
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 10
        elide: Text.ElideRight
    }
}
