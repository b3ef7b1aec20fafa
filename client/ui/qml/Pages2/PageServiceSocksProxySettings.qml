import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Settings of a service container of the processed server, edited in its settings model.
PageType {
    id: root

    objectName: "pageServiceSocksProxySettings"

    PageBody {
        headerText: qsTr("SOCKS5 proxy")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: Socks5ProxyConfigModel
            fields: [
                { role: "port", header: qsTr("Port") },
                { role: "userName", header: qsTr("User name") },
                { role: "password", header: qsTr("Password") }
            ]
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: InstallController.updateServerConfig(ServersUiController.processedServerId, ServersUiController.processedContainerIndex, 0)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Remove the service")
            onClicked: InstallController.removeContainer(ServersUiController.processedServerId, ServersUiController.processedContainerIndex)
        }
    }
}
