import QtQuick
import QtQuick.Controls

// The title strip of the frameless window: dragging it moves the window, its
// two buttons minimise and close it.
Item {
    id: chrome

    required property var targetWindow
    property string minimizeLabel: ""
    property string closeLabel: ""
    property color ink: "#173F4E"

    implicitHeight: 36

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: chrome.targetWindow.startSystemMove()
        onDoubleClicked: {
            if (chrome.targetWindow.visibility === Window.Maximized)
                chrome.targetWindow.showNormal()
            else
                chrome.targetWindow.showMaximized()
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Repeater {
            model: [
                { name: "minimize", glyph: "\u2013", label: chrome.minimizeLabel },
                { name: "close", glyph: "\u2715", label: chrome.closeLabel }
            ]

            delegate: AbstractButton {
                id: chromeButton

                required property var modelData

                objectName: "windowChrome_" + modelData.name
                width: 36
                height: 28
                focusPolicy: Qt.NoFocus
                Accessible.name: modelData.label
                ToolTip.visible: hovered && modelData.label.length > 0
                ToolTip.text: modelData.label
                ToolTip.delay: 600

                background: Rectangle {
                    radius: 8
                    color: !chromeButton.hovered ? "transparent"
                                                 : (chromeButton.modelData.name === "close" ? "#E5484D" : "#E2ECEC")
                }
                contentItem: Text {
                    text: chromeButton.modelData.glyph
                    textFormat: Text.PlainText
                    color: chromeButton.hovered && chromeButton.modelData.name === "close" ? "white" : chrome.ink
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    if (modelData.name === "close")
                        chrome.targetWindow.close()
                    else
                        chrome.targetWindow.showMinimized()
                }
            }
        }
    }
}
