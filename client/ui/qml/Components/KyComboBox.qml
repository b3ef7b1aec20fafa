import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
ComboBox {
    id: kyComboBox
    font.family: root.kyFontFamily
    popup.height: Math.min(290, popup.contentItem.implicitHeight + 2)
    // Kept inside the window in both reading directions.
    popup.x: Math.max(-kyComboBox.mapToItem(null, 0, 0).x,
                      Math.min(0, root.width - kyComboBox.mapToItem(null, 0, 0).x - popup.width))
}
