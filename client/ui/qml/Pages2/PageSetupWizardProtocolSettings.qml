import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardProtocolSettings"

    PageBody {
        headerText: qsTr("Protocol settings")

        TextFieldWithHeaderType {
            id: port
            Layout.fillWidth: true
            headerText: qsTr("Port")
            textFieldText: String(InstallController.defaultPort(0))
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Install")
            onClicked: PageController.goToPage(PageEnum.PageSetupWizardInstalling)
        }
    }
}
