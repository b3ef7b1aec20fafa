import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in. A label longer than
// the box's width wraps.
CheckBox {
    id: kyCheckBox
    font.family: root.kyFontFamily
    font.pixelSize: 14
    contentItem: Text {
        leftPadding: kyCheckBox.indicator && !kyCheckBox.mirrored ? kyCheckBox.indicator.width + kyCheckBox.spacing : 0
        rightPadding: kyCheckBox.indicator && kyCheckBox.mirrored ? kyCheckBox.indicator.width + kyCheckBox.spacing : 0
        text: kyCheckBox.text
        textFormat: Text.PlainText
        font: kyCheckBox.font
        color: root.kyInk
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
