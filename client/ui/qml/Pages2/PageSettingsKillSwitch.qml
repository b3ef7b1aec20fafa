import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsKillSwitch"

    PageBody {
        headerText: qsTr("Kill switch")
        descriptionText: qsTr("Blocks the internet while the VPN is not connected.")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Kill switch")
            checked: SettingsController.isKillSwitchEnabled
            onToggled: SettingsController.toggleKillSwitch(checked)
        }

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Strict mode")
            checked: SettingsController.strictKillSwitchEnabled
            onToggled: SettingsController.toggleStrictKillSwitch(checked)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("DNS exceptions")
            onClicked: PageController.goToPage(PageEnum.PageSettingsKillSwitchExceptions)
        }
    }
}
