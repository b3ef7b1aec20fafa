import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// The stored servers, the default one chosen; a row's radio button makes
// its server the default, its settings button opens that server's settings.
ListViewType {
    id: root

    signal defaultServerChosen(int index)
    signal serverSettingsRequested(int index)

    ButtonGroup {
        id: servers
    }

    delegate: Item {
        id: row

        required property int index
        required property string name
        required property string serverDescription
        required property bool isDefault

        width: ListView.view.width
        implicitHeight: layout.implicitHeight

        RowLayout {
            id: layout
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 4

            RadioButtonType {
                Layout.fillWidth: true
                text: row.name
                descriptionText: row.serverDescription
                checked: row.isDefault
                ButtonGroup.group: servers
                onClicked: root.defaultServerChosen(row.index)
            }

            ImageButtonType {
                image: "qrc:/images/controls/settings.svg"
                text: qsTr("Server settings")
                onClicked: root.serverSettingsRequested(row.index)
            }
        }
    }
}
