import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"

// How to add a connection: a key or a file, a QR code, or one's own server.
DrawerType2 {
    id: root

    signal keyChosen()
    signal fileChosen()
    signal qrCodeChosen()
    signal ownServerChosen()

    heightFraction: 0.6

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Add connection")
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Key or configuration text")
            leftImageSource: "qrc:/images/controls/plus.svg"
            onClicked: { root.close(); root.keyChosen() }
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("File with connection settings")
            leftImageSource: "qrc:/images/controls/plus.svg"
            onClicked: { root.close(); root.fileChosen() }
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("QR code")
            leftImageSource: "qrc:/images/controls/plus.svg"
            onClicked: { root.close(); root.qrCodeChosen() }
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Your own server")
            descriptionText: qsTr("Set up a VPN on a server you rent")
            leftImageSource: "qrc:/images/controls/settings.svg"
            onClicked: { root.close(); root.ownServerChosen() }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
