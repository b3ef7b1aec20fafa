import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
Switch {
    font.family: root.kyFontFamily
    font.pixelSize: 14
}
