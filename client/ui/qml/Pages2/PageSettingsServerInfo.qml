import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsServerInfo"

    PageBody {
        headerText: qsTr("Server")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ServersUiController.processedServerId
            textFormat: Text.PlainText
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Protocols")
            onClicked: PageController.goToPage(PageEnum.PageSettingsServerProtocols)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Services")
            onClicked: PageController.goToPage(PageEnum.PageSettingsServerServices)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Management")
            onClicked: PageController.goToPage(PageEnum.PageSettingsServerData)
        }
    }
}
