import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// From the home page to the split tunnelling settings, by site or by
// application, each row saying whether it is on.
DrawerType2 {
    id: root

    property bool siteSplitTunnelingEnabled: false
    property bool appSplitTunnelingEnabled: false

    signal siteSettingsRequested()
    signal appSettingsRequested()

    heightFraction: 0.45

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Split tunnelling")
        }

        ParagraphTextType {
            Layout.fillWidth: true
            text: qsTr("Choose which sites or applications use the VPN.")
            color: CorvelStyle.color.mutedGray
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Sites")
            descriptionText: root.siteSplitTunnelingEnabled ? qsTr("On") : qsTr("Off")
            onClicked: { root.close(); root.siteSettingsRequested() }
        }

        LabelWithButtonType {
            Layout.fillWidth: true
            text: qsTr("Applications")
            descriptionText: root.appSplitTunnelingEnabled ? qsTr("On") : qsTr("Off")
            onClicked: { root.close(); root.appSettingsRequested() }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
