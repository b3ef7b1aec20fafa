import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsDns"

    PageBody {
        headerText: qsTr("DNS servers")
        descriptionText: qsTr("Used when the DNS of the VPN is not.")

        TextFieldWithHeaderType {
            id: primaryDns
            Layout.fillWidth: true
            headerText: qsTr("Primary DNS")
            textFieldText: SettingsController.primaryDns
        }

        TextFieldWithHeaderType {
            id: secondaryDns
            Layout.fillWidth: true
            headerText: qsTr("Secondary DNS")
            textFieldText: SettingsController.secondaryDns
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: { SettingsController.primaryDns = primaryDns.textFieldText; SettingsController.secondaryDns = secondaryDns.textFieldText }
        }
    }
}
