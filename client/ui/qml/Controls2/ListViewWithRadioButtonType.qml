import QtQuick
import QtQuick.Controls.Basic

// A list of exclusive choices, one radio button per row, the text taken from
// the model's role named by textRole.
ListViewType {
    id: root

    property string textRole: "name"
    property string descriptionRole
    property int selectedIndex: -1

    signal selected(int index)

    ButtonGroup {
        id: choices
    }

    delegate: Item {
        id: row

        required property int index
        required property var model

        width: ListView.view.width
        implicitHeight: radio.implicitHeight

        RadioButtonType {
            id: radio
            anchors.left: parent.left
            anchors.right: parent.right
            text: row.model[root.textRole] ?? ""
            descriptionText: root.descriptionRole !== "" ? (row.model[root.descriptionRole] ?? "") : ""
            checked: row.index === root.selectedIndex
            ButtonGroup.group: choices
            onClicked: {
                root.selectedIndex = row.index
                root.selected(row.index)
            }
        }
    }
}
