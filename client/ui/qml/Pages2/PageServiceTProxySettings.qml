import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Settings of a service container of the processed server, edited in its settings model.
PageType {
    id: root

    objectName: "pageServiceTProxySettings"

    PageBody {
        headerText: qsTr("TProxy")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: TProxyConfigModel
            fields: [
                { role: "port", header: qsTr("Port") }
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
