import QtQuick
import QtQuick.Window

// The window's entry point; the product surface grows here.
Window {
    id: root

    width: 380
    height: 640
    visible: true
    title: "Kestrel Yard"
    color: "#0e0e11"

    Image {
        anchors.centerIn: parent
        source: "qrc:/images/app/icon.svg"
        sourceSize.width: 96
        sourceSize.height: 96
    }
}
