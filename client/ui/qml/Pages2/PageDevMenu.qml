import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of the page stack, kept lean: it is never shown on this platform.
PageType {
    id: root

    objectName: "pageDevMenu"

    PageBody {
        headerText: qsTr("Developer menu")

        TextFieldWithHeaderType {
            id: gateway
            Layout.fillWidth: true
            headerText: qsTr("Gateway endpoint")
            textFieldText: SettingsController.gatewayEndpoint
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Save")
            onClicked: SettingsController.gatewayEndpoint = gateway.textFieldText
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Reset")
            onClicked: SettingsController.resetGatewayEndpoint()
        }

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Development gateway environment")
            checked: SettingsController.isDevGatewayEnv
            onToggled: SettingsController.toggleDevGatewayEnv(checked)
        }
    }
}
