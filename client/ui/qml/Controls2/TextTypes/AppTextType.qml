import QtQuick
import Style 1.0

Text {
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 16
    font.weight: 400
    wrapMode: Text.Wrap
}
