import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsServerProtocol"

    PageBody {
        headerText: qsTr("Protocol")

        ModelListView {
            Layout.fillWidth: true
            listModel: ProtocolsModel
            textRole: "protocolName"
            onActivated: (index, row) => InstallController.openServerSettings(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, index)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Remove the protocol")
            onClicked: InstallController.removeContainer(ServersUiController.processedServerId, ServersUiController.processedContainerIndex)
        }
    }
}
