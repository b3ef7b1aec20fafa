import QtQuick
import Style 1.0

Text {
    lineHeight: 16 + LanguageUiController.lineHeightAppend
    lineHeightMode: Text.FixedHeight
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 13
    font.weight: 400
    wrapMode: Text.Wrap
}
