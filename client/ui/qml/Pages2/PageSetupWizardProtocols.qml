import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardProtocols"

    PageBody {
        headerText: qsTr("VPN protocol")

        ModelListView {
            Layout.fillWidth: true
            listModel: ProtocolsModel
            textRole: "protocolName"
            onActivated: (index, row) => PageController.goToPage(PageEnum.PageSetupWizardProtocolSettings)
        }
    }
}
