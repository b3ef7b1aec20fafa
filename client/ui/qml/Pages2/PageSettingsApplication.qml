import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsApplication"

    PageBody {
        headerText: qsTr("Application")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Start at sign-in")
            checked: SettingsController.autoStartEnabled
            onToggled: SettingsController.toggleAutoStart(checked)
        }

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Start minimised")
            checked: SettingsController.startMinimized
            onToggled: SettingsController.toggleStartMinimized(checked)
        }

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Check for updates")
            checked: SettingsController.isAutoUpdateCheckEnabled()
            onToggled: SettingsController.toggleAutoUpdateCheckEnabled(checked)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("News and notifications")
            onClicked: PageController.goToPage(PageEnum.PageSettingsNewsNotifications)
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Reset settings and remove all data")
            onClicked: SettingsController.clearSettings()
        }
    }
}
