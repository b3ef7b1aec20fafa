import QtQuick
import Style 1.0

Text {
    lineHeight: 38 + LanguageUiController.lineHeightAppend
    lineHeightMode: Text.FixedHeight
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 32
    font.weight: 700
    wrapMode: Text.Wrap
}
