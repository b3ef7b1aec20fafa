import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardCredentials"

    PageBody {
        headerText: qsTr("Your own server")
        descriptionText: qsTr("The address and login of a server you can reach over SSH.")

        TextFieldWithHeaderType {
            id: hostName
            Layout.fillWidth: true
            headerText: qsTr("Server IP address[:port]")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("192.0.2.1")
        }

        TextFieldWithHeaderType {
            id: userName
            Layout.fillWidth: true
            headerText: qsTr("SSH user name")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("root")
        }

        TextFieldWithHeaderType {
            id: secretData
            Layout.fillWidth: true
            headerText: qsTr("Password or SSH private key")
            textFieldText: ""
            hideContent: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Continue")
            onClicked: { if (InstallController.setProcessedServerCredentials(hostName.textFieldText, userName.textFieldText, secretData.textFieldText)) PageController.goToPage(PageEnum.PageSetupWizardEasy) }
        }
    }
}
