import QtQuick
import QtQuick.Layouts
import Style 1.0
import "TextTypes"

// A framed warning or note within a page.
Rectangle {
    id: root

    property bool isFocusable: false
    property string textString
    property string iconPath: "qrc:/images/controls/warning.svg"
    property color textColor: CorvelStyle.color.paleGray

    implicitWidth: 300
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: CorvelStyle.color.translucentGoldenApricot

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Image {
            Layout.alignment: Qt.AlignTop
            source: root.iconPath
            sourceSize: Qt.size(20, 20)
        }

        SmallTextType {
            Layout.fillWidth: true
            text: root.textString
            textFormat: Text.PlainText
            color: root.textColor
        }
    }
}
