import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "TextTypes"
import "FocusKeys.js" as FocusKeys

// A field showing the current choice; pressing it opens a sheet with the
// list of choices.
Item {
    id: root

    property bool isFocusable: true
    property string headerText
    property string text
    property string descriptionText
    property string drawerTitle: headerText
    property alias model: choices.model
    property alias textRole: choices.textRole
    property alias selectedIndex: choices.selectedIndex
    readonly property alias drawer: drawer

    signal selected(int index)

    function open() {
        drawer.open()
    }

    implicitWidth: 300
    implicitHeight: field.implicitHeight

    Keys.onPressed: (event) => {
        if (FocusKeys.move(FocusController, event, true))
            return
        if (FocusKeys.isActivation(event)) {
            root.open()
            event.accepted = true
        }
    }

    Rectangle {
        id: field
        anchors.fill: parent
        implicitHeight: fieldContent.implicitHeight + 24
        radius: 12
        color: mouseArea.containsMouse ? CorvelStyle.color.translucentWhite : CorvelStyle.color.onyxBlack
        border.color: root.activeFocus ? CorvelStyle.color.goldenApricot : CorvelStyle.color.slateGray

        RowLayout {
            id: fieldContent
            anchors.fill: parent
            anchors.margins: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                LabelTextType {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.headerText
                    textFormat: Text.PlainText
                    color: CorvelStyle.color.mutedGray
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }

                ListItemTitleType {
                    Layout.fillWidth: true
                    text: root.text
                    textFormat: Text.PlainText
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }

                CaptionTextType {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.descriptionText
                    textFormat: Text.PlainText
                    color: CorvelStyle.color.mutedGray
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            Image {
                source: "qrc:/images/controls/arrow-right.svg"
                sourceSize: Qt.size(20, 20)
                rotation: 90
            }
        }

        MouseArea {
            id: mouseArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open()
        }
    }

    DrawerType2 {
        id: drawer

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            Header2TextType {
                Layout.fillWidth: true
                text: root.drawerTitle
                textFormat: Text.PlainText
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            ListViewWithRadioButtonType {
                id: choices
                Layout.fillWidth: true
                Layout.fillHeight: true
                onSelected: (index) => {
                    root.selected(index)
                    drawer.close()
                }
            }
        }
    }
}
