import QtQuick
import Style 1.0

Text {
    lineHeight: 10 + LanguageUiController.lineHeightAppend
    lineHeightMode: Text.FixedHeight
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 11
    font.weight: 600
    wrapMode: Text.Wrap
}
