import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// The first page of the stack when servers exist: the default server and its containers.
PageType {
    id: root

    objectName: "pageHome"

    PageBody {
        headerText: qsTr("Home")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ServersUiController.defaultServerName
            textFormat: Text.PlainText
        }

        ParagraphTextType {
            Layout.fillWidth: true
            text: ConnectionController.connectionStateText
            textFormat: Text.PlainText
        }

        BasicButtonType {
            objectName: "homeConnectButton"
            Layout.fillWidth: true
            text: qsTr("Connect or disconnect")
            onClicked: ConnectionController.toggleConnection()
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: DefaultServerContainersModel
            textRole: "name"
            descriptionRole: "description"
            onActivated: (index, row) => ServersUiController.setDefaultContainer(ServersUiController.defaultServerId, index)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Servers")
            onClicked: PageController.goToPage(PageEnum.PageSettingsServersList)
        }
    }
}
