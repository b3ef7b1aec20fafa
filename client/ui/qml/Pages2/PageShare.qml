import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Sharing access to the processed server.
PageType {
    id: root

    objectName: "pageShare"

    PageBody {
        headerText: qsTr("Share VPN access")
        descriptionText: qsTr("Give others a connection to the processed server.")

        TextFieldWithHeaderType {
            id: clientName
            Layout.fillWidth: true
            headerText: qsTr("Name of the user")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("User name")
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: DefaultServerContainersModel
            textRole: "name"
            descriptionRole: "description"
            onActivated: (index, row) => ExportController.generateConnectionConfig(ServersUiController.processedServerId, index, clientName.textFieldText)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Share full access")
            onClicked: PageController.goToPage(PageEnum.PageShareFullAccess)
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: ClientManagementModel
            textRole: "clientName"
            descriptionRole: "creationDate"
        }
    }
}
