import QtQuick
import QtQuick.Layouts
import PageEnum 1.0
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsNewsNotifications"

    PageBody {
        headerText: qsTr("News and notifications")

        SwitcherType {
            Layout.fillWidth: true
            text: qsTr("Show news notifications")
            checked: SettingsController.isNewsNotificationsEnabled()
            onToggled: SettingsController.toggleNewsNotificationsEnabled(checked)
        }

        ModelListView {
            Layout.fillWidth: true
            listModel: NewsModel
            textRole: "title"
            onActivated: (index, row) => PageController.goToPage(PageEnum.PageSettingsNewsDetail)
        }
    }
}
