import QtQuick
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"
import "../Components"

// Protocol settings of the processed container, edited in its settings model and saved to the server.
PageType {
    id: root

    objectName: "pageProtocolXraySnapshots"

    PageBody {
        headerText: qsTr("Saved Xray settings")

        ModelListView {
            Layout.fillWidth: true
            listModel: XrayConfigSnapshotsModel
            textRole: "name"
        }
    }
}
