import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettings"

    PageBody {
        headerText: qsTr("Settings")

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Servers")
            onClicked: PageController.goToPage(PageEnum.PageSettingsServersList)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Connection")
            onClicked: PageController.goToPage(PageEnum.PageSettingsConnection)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Application")
            onClicked: PageController.goToPage(PageEnum.PageSettingsApplication)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Backup")
            onClicked: PageController.goToPage(PageEnum.PageSettingsBackup)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Logging")
            onClicked: PageController.goToPage(PageEnum.PageSettingsLogging)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("About")
            onClicked: PageController.goToPage(PageEnum.PageSettingsAbout)
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Developer menu")
            onClicked: PageController.goToPage(PageEnum.PageDevMenu)
        }
    }
}
