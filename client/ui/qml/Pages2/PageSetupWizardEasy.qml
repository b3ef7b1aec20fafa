import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardEasy"

    PageBody {
        headerText: qsTr("What is the VPN for?")

        ModelListView {
            Layout.fillWidth: true
            listModel: ContainersModel
            textRole: "easySetupHeader"
            descriptionRole: "easySetupDescription"
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Choose the protocol yourself")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardProtocols)
        }
    }
}
