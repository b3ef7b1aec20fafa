import QtQuick
import QtQuick.Layouts
import "../Controls2"

// The rows of a list model as entries named by one role (with a second
// role as description); activating an entry hands its row to activated.
ColumnLayout {
    id: view

    property var listModel: null
    property string textRole: "name"
    property string descriptionRole: ""

    signal activated(int index, var row)

    spacing: 0

    Repeater {
        model: view.listModel

        delegate: LabelWithButtonType {
            required property int index
            required property var model

            Layout.fillWidth: true
            text: model[view.textRole] === undefined ? "" : String(model[view.textRole])
            descriptionText: view.descriptionRole === "" || model[view.descriptionRole] === undefined
                             ? "" : String(model[view.descriptionRole])
            onClicked: view.activated(index, model)
        }
    }
}
