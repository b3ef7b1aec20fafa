import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardApiServicesList"

    PageBody {
        headerText: qsTr("VPN services")

        ModelListView {
            Layout.fillWidth: true
            listModel: ApiServicesModel
            textRole: "name"
            descriptionRole: "cardDescription"
            onActivated: (index, row) => PageController.goToPage(PageEnum.PageSetupWizardApiFreeInfo)
        }
    }
}
