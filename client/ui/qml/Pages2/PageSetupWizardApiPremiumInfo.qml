import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardApiPremiumInfo"

    PageBody {
        headerText: qsTr("Premium service")

        ModelListView {
            Layout.fillWidth: true
            listModel: ApiSubscriptionPlansModel
            textRole: "name"
            descriptionRole: "description"
        }
    }
}
