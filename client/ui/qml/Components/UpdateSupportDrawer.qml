import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// A new version is out: update now, or ask support.
DrawerType2 {
    id: root

    property string version
    property string releaseNotes

    signal updateRequested()
    signal supportRequested()

    heightFraction: 0.6

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: root.version !== "" ? qsTr("Version %1 is available").arg(root.version) : qsTr("An update is available")
            textFormat: Text.PlainText
        }

        FlickableType {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: notes.implicitHeight

            SmallTextType {
                id: notes
                width: parent.width
                text: root.releaseNotes
                textFormat: Text.PlainText
                color: CorvelStyle.color.mutedGray
            }
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Update")
            onClicked: { root.close(); root.updateRequested() }
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Contact support")
            leftImageSource: "qrc:/images/controls/help.svg"
            onClicked: root.supportRequested()
        }
    }
}
