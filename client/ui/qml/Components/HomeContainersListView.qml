import QtQuick
import QtQuick.Controls.Basic
import SortFilterProxyModel 0.2
import ContainersModelFilters 1.0
import "../Controls2"

// The installed protocols of the default server, to choose the one the
// connection uses.
ListViewType {
    id: root

    property var containersModel
    property int defaultContainer: -1

    signal containerChosen(int dockerContainer)

    model: SortFilterProxyModel {
        sourceModel: root.containersModel
        filters: ContainersModelFilters.getReadAccessProtocolsListFilters()
    }

    ButtonGroup {
        id: protocols
    }

    delegate: Item {
        id: row

        required property string name
        required property string description
        required property int dockerContainer

        width: ListView.view.width
        implicitHeight: radio.implicitHeight

        RadioButtonType {
            id: radio
            anchors.left: parent.left
            anchors.right: parent.right
            text: row.name
            descriptionText: row.description
            checked: row.dockerContainer === root.defaultContainer
            ButtonGroup.group: protocols
            onClicked: root.containerChosen(row.dockerContainer)
        }
    }
}
