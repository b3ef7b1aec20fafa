import QtQuick
import SortFilterProxyModel 0.2
import ContainersModelFilters 1.0
import "../Controls2"

// A server's protocols or services on its settings page: with full access
// also those that can still be installed, otherwise the installed ones.
ListViewType {
    id: root

    property var containersModel
    property bool showServices: false
    property bool fullAccess: true

    signal containerClicked(int dockerContainer, bool installed)

    model: SortFilterProxyModel {
        sourceModel: root.containersModel
        filters: root.showServices
                 ? (root.fullAccess ? ContainersModelFilters.getWriteAccessServicesListFilters()
                                    : ContainersModelFilters.getReadAccessServicesListFilters())
                 : (root.fullAccess ? ContainersModelFilters.getWriteAccessProtocolsListFilters()
                                    : ContainersModelFilters.getReadAccessProtocolsListFilters())
    }

    delegate: Item {
        id: row

        required property string name
        required property string description
        required property int dockerContainer
        required property bool isInstalled

        width: ListView.view.width
        implicitHeight: label.implicitHeight

        LabelWithButtonType {
            id: label
            anchors.left: parent.left
            anchors.right: parent.right
            text: row.name
            descriptionText: row.description
            rightImageSource: row.isInstalled ? "qrc:/images/controls/arrow-right.svg"
                                              : "qrc:/images/controls/plus.svg"
            onClicked: root.containerClicked(row.dockerContainer, row.isInstalled)
        }
    }
}
