import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of a server issued by the service backend.
PageType {
    id: root

    objectName: "pageSettingsApiServerInfo"

    PageBody {
        headerText: qsTr("Subscription")

        ParagraphTextType {
            Layout.fillWidth: true
            text: ServersUiController.processedServerId
            textFormat: Text.PlainText
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: ApiAccountInfoModel
            textRole: "name"
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Locations")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApiAvailableCountries)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Devices")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApiDevices)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Support")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApiSupport)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Instructions")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApiInstructions)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Subscription key")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApiSubscriptionKey)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Reload the account")
            onClicked: SubscriptionUiController.getAccountInfo(ServersUiController.processedServerId, true)
        }
    }
}
