import QtQuick

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
KyButton {
    property bool purchase: false
    primary: purchase
    font.pixelSize: 18
    font.weight: Font.DemiBold
}
