import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsAppSplitTunneling"

    Connections {
        target: AppSplitTunnelingController
        function onFinished(message) { PageController.showNotificationMessage(message) }
        function onErrorOccurred(errorMessage) { PageController.showErrorMessage(errorMessage) }
    }

    PageBody {
        headerText: qsTr("Split tunnelling by application")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Split tunnelling by application")
            checked: AppSplitTunnelingController.isSplitTunnelingEnabled
            onToggled: AppSplitTunnelingController.toggleSplitTunneling(checked)
        }

        TextFieldWithHeaderType {
            id: appPath
            Layout.fillWidth: true
            headerText: qsTr("Application")
            textFieldText: ""
            textFieldPlaceholderText: qsTr("Path of the program")
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Add")
            onClicked: AppSplitTunnelingController.addApp(appPath.textFieldText)
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: AppSplitTunnelingModel
            textRole: "appPath"
            onActivated: (index, row) => AppSplitTunnelingController.removeApp(index)
        }
    }
}
