import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Settings of a service container of the processed server, edited in its settings model.
PageType {
    id: root

    objectName: "pageServiceTorWebsiteSettings"

    PageBody {
        headerText: qsTr("Website in the Tor network")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: TorConfigModel
            fields: [
                { role: "site", header: qsTr("Website address") }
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
