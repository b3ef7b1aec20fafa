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

    // Until the tray holds the client, closing the window ends it.
    onClosing: Qt.quit()

    Connections {
        target: typeof PageController !== "undefined" ? PageController : null

        function onRaiseMainWindow() {
            root.show()
            root.raise()
            root.requestActivate()
        }
        function onHideMainWindow() {
            root.hide()
        }
    }

    Image {
        anchors.centerIn: parent
        source: "qrc:/images/app/icon.svg"
        sourceSize.width: 96
        sourceSize.height: 96
    }
}
