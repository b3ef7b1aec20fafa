import QtQuick
import Style 1.0

Text {
    lineHeight: 21.6 + LanguageUiController.lineHeightAppend
    lineHeightMode: Text.FixedHeight
    color: CorvelStyle.color.paleGray
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 18
    font.weight: 400
    wrapMode: Text.Wrap
}
