import QtQuick

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
Text {
    // Set, not implied by the text: a set alignment mirrors with the layout.
    horizontalAlignment: Text.AlignLeft
    color: root.kyInk
    font.family: root.kyFontFamily
    font.pixelSize: 14
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
}
