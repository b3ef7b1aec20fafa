import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import "../Controls2"
import "../Controls2/TextTypes"

// The installed applications to pick for split tunnelling, one check box
// each; the chosen paths are reported together.
DrawerType2 {
    id: root

    property alias model: apps.model
    property string nameRole: "appName"
    property string pathRole: "appPath"
    property var chosenPaths: []

    signal appsChosen(var paths)

    heightFraction: 0.9

    onAboutToShow: chosenPaths = []

    function setChosen(path, chosen) {
        const paths = chosenPaths.filter((p) => p !== path)
        if (chosen)
            paths.push(path)
        chosenPaths = paths
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Choose applications")
        }

        ListViewType {
            id: apps
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: Item {
                id: row

                required property var model

                width: ListView.view.width
                implicitHeight: check.implicitHeight

                CheckBoxType {
                    id: check
                    anchors.left: parent.left
                    anchors.right: parent.right
                    text: row.model[root.nameRole] ?? ""
                    descriptionText: row.model[root.pathRole] ?? ""
                    checked: root.chosenPaths.indexOf(row.model[root.pathRole]) >= 0
                    onToggled: root.setChosen(row.model[root.pathRole], checked)
                }
            }
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Add selected")
            enabled: root.chosenPaths.length > 0
            onClicked: {
                root.close()
                root.appsChosen(root.chosenPaths)
            }
        }
    }
}
