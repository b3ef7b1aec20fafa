import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// Says the subscription behind a server has run out and offers renewal.
DrawerType2 {
    id: root

    signal renewRequested()

    heightFraction: 0.45

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Header2TextType {
            Layout.fillWidth: true
            text: qsTr("Subscription expired")
        }

        ParagraphTextType {
            Layout.fillWidth: true
            text: qsTr("Renew the subscription to connect through this server again.")
            color: CorvelStyle.color.mutedGray
        }

        Item {
            Layout.fillHeight: true
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Renew")
            onClicked: { root.close(); root.renewRequested() }
        }

        BasicButtonType {
            Layout.fillWidth: true
            text: qsTr("Close")
            defaultColor: CorvelStyle.color.transparent
            hoveredColor: CorvelStyle.color.translucentWhite
            textColor: CorvelStyle.color.paleGray
            borderColor: CorvelStyle.color.charcoalGray
            borderWidth: 1
            onClicked: root.close()
        }
    }
}
