import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// A step of adding a server; the page stack is never shown, so it only keeps the calls of its kind.
PageType {
    id: root

    objectName: "pageSetupWizardApiFreeInfo"

    PageBody {
        headerText: qsTr("Free service")

        ModelListView {
            Layout.fillWidth: true
            listModel: ApiBenefitsModel
            textRole: "title"
            descriptionRole: "description"
        }
    }
}
