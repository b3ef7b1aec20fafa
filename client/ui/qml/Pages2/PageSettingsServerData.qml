import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsServerData"

    PageBody {
        headerText: qsTr("Server")

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Check the server for installed services")
            onClicked: InstallController.scanServerForInstalledContainers(ServersUiController.processedServerId)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Reboot the server")
            onClicked: InstallController.rebootServer(ServersUiController.processedServerId)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Remove the server from the application")
            onClicked: ServersUiController.removeServer(ServersUiController.processedServerId)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Clear the server from the services")
            onClicked: InstallController.removeAllContainers(ServersUiController.processedServerId)
        }
    }
}
