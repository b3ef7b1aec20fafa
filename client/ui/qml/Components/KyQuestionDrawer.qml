import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A drawer from the bottom edge with a title, a description and one or two
// buttons: the window's question, unsupported-format and subscription-expired
// drawers. It reads the window's texts and colours from the window ("root")
// it is created in.
Drawer {
    id: drawer

    property string headerText: ""
    property string descriptionText: ""
    property string yesText: ""
    property string noText: ""
    property string yesObjectName: ""
    signal yesActivated()
    signal noActivated()

    edge: Qt.BottomEdge
    width: root.width
    height: column.implicitHeight + 36
    background: Rectangle {
        color: "#FFFFFF"
        radius: 18
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 10
        KyText {
            Layout.fillWidth: true
            text: drawer.headerText
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        KyText {
            Layout.fillWidth: true
            text: drawer.descriptionText
            color: root.kyMuted
        }
        KyButton {
            objectName: drawer.yesObjectName
            Layout.fillWidth: true
            primary: true
            text: drawer.yesText
            onActivated: drawer.yesActivated()
        }
        KyButton {
            Layout.fillWidth: true
            text: drawer.noText
            visible: drawer.noText.length > 0
            onActivated: drawer.noActivated()
        }
    }
}
