import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsServersList"

    PageBody {
        headerText: qsTr("Servers")

        ModelListView {
            Layout.fillWidth: true
            listModel: ServersModel
            textRole: "name"
            descriptionRole: "serverDescription"
            onActivated: (index, row) => { ServersUiController.processedServerId = row.serverId; PageController.goToPage(PageEnum.PageSettingsServerInfo) }
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Add a server")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardConfigSource)
        }
    }
}
