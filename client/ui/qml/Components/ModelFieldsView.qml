import QtQuick
import QtQuick.Layouts
import "../Controls2"

// The fields of a settings model, one text field per named role of each
// row, written back into the model when editing finishes.
ColumnLayout {
    id: view

    property var settingsModel: null
    // [{ role: "port", header: qsTr("Port") }, ...]
    property var fields: []

    spacing: 8

    Repeater {
        model: view.settingsModel

        delegate: ColumnLayout {
            id: row

            required property var model

            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: view.fields

                delegate: TextFieldWithHeaderType {
                    required property var modelData

                    Layout.fillWidth: true
                    headerText: modelData.header
                    textFieldText: row.model[modelData.role] === undefined ? "" : String(row.model[modelData.role])
                    onEditingFinished: row.model[modelData.role] = textFieldText
                }
            }
        }
    }
}
