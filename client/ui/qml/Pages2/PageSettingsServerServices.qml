import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsServerServices"

    PageBody {
        headerText: qsTr("Services")

        ModelListView {
            Layout.fillWidth: true
            listModel: ContainersModel
            textRole: "name"
            descriptionRole: "description"
            onActivated: (index, row) => { ServersUiController.processedContainerIndex = index; PageController.goToPage(PageEnum.PageSettingsServerProtocol) }
        }
    }
}
