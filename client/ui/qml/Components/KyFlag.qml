import QtQuick

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
Item {
    id: kyFlag
    property string code: ""
    // An image the caller already knows, else the flag of the code.
    property string imageSource: ""
    implicitWidth: 30
    implicitHeight: 22
    Image {
        id: flagImage
        anchors.fill: parent
        source: kyFlag.imageSource.length > 0 ? kyFlag.imageSource : root.kyFlagSource(kyFlag.code)
        fillMode: Image.PreserveAspectFit
        visible: status === Image.Ready
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "#E3E8E8"
        visible: flagImage.status !== Image.Ready
        Text {
            anchors.centerIn: parent
            text: kyFlag.code.length > 0 ? kyFlag.code.substring(0, 3).toUpperCase() : "\u2014"
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: root.kyMuted
        }
    }
}
