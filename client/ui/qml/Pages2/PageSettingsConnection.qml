import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsConnection"

    PageBody {
        headerText: qsTr("Connection")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Automatic connection")
            checked: SettingsController.isAutoConnectEnabled()
            onToggled: SettingsController.toggleAutoConnect(checked)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("DNS servers")
            onClicked: PageController.goToPage(PageEnum.PageSettingsDns)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Split tunnelling by site")
            onClicked: PageController.goToPage(PageEnum.PageSettingsSplitTunneling)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Split tunnelling by application")
            onClicked: PageController.goToPage(PageEnum.PageSettingsAppSplitTunneling)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Kill switch")
            onClicked: PageController.goToPage(PageEnum.PageSettingsKillSwitch)
        }
    }
}
