import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Settings of a service container of the processed server, edited in its settings model.
PageType {
    id: root

    objectName: "pageServiceTelemtSettings"

    PageBody {
        headerText: qsTr("Telemt")

        ModelFieldsView {
            Layout.fillWidth: true
            settingsModel: TelemtConfigModel
            fields: [
                { role: "port", header: qsTr("Port") },
                { role: "publicHost", header: qsTr("Public host") },
                { role: "secret", header: qsTr("Secret") }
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
