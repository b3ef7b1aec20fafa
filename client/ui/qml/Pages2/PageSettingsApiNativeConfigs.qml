import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A page of a server issued by the service backend.
PageType {
    id: root

    objectName: "pageSettingsApiNativeConfigs"

    PageBody {
        headerText: qsTr("Configuration files")

        ModelListView {
            Layout.fillWidth: true
            listModel: ApiCountryModel
            textRole: "countryName"
        }
    }
}
