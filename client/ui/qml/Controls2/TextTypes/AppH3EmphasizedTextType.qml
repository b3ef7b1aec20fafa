import QtQuick
import Style 1.0

Text {
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 18
    font.weight: 700
    wrapMode: Text.Wrap
}
