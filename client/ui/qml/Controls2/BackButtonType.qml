import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The arrow back at the top of a page: closes the page unless the page
// says otherwise.
RowLayout {
    id: root

    property bool isFocusable: false
    property var backButtonFunction: null
    readonly property alias button: backButton

    ImageButtonType {
        id: backButton
        objectName: "backButton"
        text: qsTr("Back")
        image: "qrc:/images/controls/arrow-left.svg"
        onClicked: {
            if (root.backButtonFunction)
                root.backButtonFunction()
            else
                PageController.closePage()
        }
    }

    Item {
        Layout.fillWidth: true
    }
}
