import QtQuick
import "../Config"

// Copies its text to the clipboard.
BasicButtonType {
    id: root

    property string copyText

    text: qsTr("Copy")
    imageSource: "qrc:/images/controls/copy.svg"
    onClicked: GC.copyToClipBoard(copyText)
}
