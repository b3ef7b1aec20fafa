import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// Asks a yes-or-no question in a sheet; either answer closes it first.
DrawerType2 {
    id: root

    property string headerText
    property string descriptionText
    property string yesButtonText: qsTr("Continue")
    property string noButtonText: qsTr("Cancel")
    property var yesButtonFunction: null
    property var noButtonFunction: null
    readonly property alias yesButton: yesButton

    heightFraction: 0.4

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: root.headerText
            textFormat: Text.PlainText
            maximumLineCount: 3
            elide: Text.ElideRight
        }

        ParagraphTextType {
            Layout.fillWidth: true
            visible: text !== ""
            text: root.descriptionText
            textFormat: Text.PlainText
            color: CorvelStyle.color.mutedGray
            maximumLineCount: 8
            elide: Text.ElideRight
        }

        Item {
            Layout.fillHeight: true
        }

        BasicButtonType {
            id: yesButton
            Layout.fillWidth: true
            text: root.yesButtonText
            onClicked: {
                root.close()
                if (root.yesButtonFunction)
                    root.yesButtonFunction()
            }
        }

        BasicButtonType {
            Layout.fillWidth: true
            visible: root.noButtonText !== ""
            text: root.noButtonText
            defaultColor: CorvelStyle.color.transparent
            hoveredColor: CorvelStyle.color.translucentWhite
            textColor: CorvelStyle.color.paleGray
            borderColor: CorvelStyle.color.charcoalGray
            borderWidth: 1
            onClicked: {
                root.close()
                if (root.noButtonFunction)
                    root.noButtonFunction()
            }
        }
    }
}
