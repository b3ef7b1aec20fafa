import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A settings page: each field goes straight to its controller.
PageType {
    id: root

    objectName: "pageSettingsNewsDetail"

    PageBody {
        headerText: qsTr("News")

        ModelListView {
            Layout.fillWidth: true
            listModel: NewsModel
            textRole: "title"
            descriptionRole: "content"
        }
    }
}
