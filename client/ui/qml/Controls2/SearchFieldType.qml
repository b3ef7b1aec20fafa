import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "FocusKeys.js" as FocusKeys

// The filter entry above a long list.
TextField {
    id: root

    property bool isFocusable: true

    leftPadding: 40
    placeholderText: qsTr("Search")
    color: CorvelStyle.color.paleGray
    placeholderTextColor: CorvelStyle.color.charcoalGray
    selectByMouse: true
    font.family: CorvelStyle.fontFamily
    font.pixelSize: 16
    Keys.onPressed: (event) => FocusKeys.move(FocusController, event, false)

    background: Rectangle {
        implicitHeight: 44
        radius: 12
        color: CorvelStyle.color.onyxBlack
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.slateGray

        Image {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/images/controls/search.svg"
            sourceSize: Qt.size(18, 18)
        }
    }
}
