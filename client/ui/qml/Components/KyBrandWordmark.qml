import QtQuick

// The product's logotype.
Item {
    id: wordmark

    property color ink: "#173F4E"
    property color accent: "#087E7A"

    implicitWidth: 96
    implicitHeight: 28

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Rectangle {
            width: 22
            height: 22
            radius: 7
            color: wordmark.accent
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                width: 8
                height: 8
                radius: 4
                anchors.centerIn: parent
                color: "#F4F7F5"
            }
        }

        Text {
            text: "KYVPN"
            textFormat: Text.PlainText
            color: wordmark.ink
            font.pixelSize: 18
            font.weight: Font.Bold
            font.letterSpacing: 0.5
            width: 96 - 27
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
