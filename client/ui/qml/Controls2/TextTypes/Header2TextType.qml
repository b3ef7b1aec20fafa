import QtQuick
import Style 1.0

Text {
    lineHeight: 30 + LanguageUiController.lineHeightAppend
    lineHeightMode: Text.FixedHeight
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 25
    font.weight: 700
    wrapMode: Text.Wrap
}
