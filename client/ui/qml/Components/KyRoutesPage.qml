import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../lib/KyLocationRules.js" as KyLocationRules

// The route choice: the live routes of the current connection mode and the
// countries still to come, each with its flag, location and status word.
Column {
    id: page
    property var locations
    objectName: "routesPage"
    spacing: 10

    readonly property var entries: locations.kyRouteList
    readonly property int chosen: locations.kyRouteChoiceIndex()

    RowLayout {
        width: parent.width
        KyText {
            Layout.fillWidth: true
            text: root.kyTr("选择线路")
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        KyButton {
            objectName: "routesRefresh"
            actionEnabled: !page.locations.kyNodesBusy
            visuallyUnavailable: !actionEnabled
            text: KyLocationRules.texts.refresh
            onActivated: page.locations.kyLoadNodes(true)
        }
    }
    KyStatusLines {
        width: parent.width
    }
    KyText {
        objectName: "routesError"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(page.locations.kyNodesError)
        color: root.kyDanger
    }
    KyText {
        objectName: "routesEmpty"
        width: parent.width
        visible: page.locations.kyNodesLoaded && page.locations.kyNodes.length === 0
        text: page.locations.kyEmptyText()
        color: root.kyMuted
    }
    Repeater {
        model: page.entries
        AbstractButton {
            id: row
            required property var modelData
            required property int index
            objectName: "routeRow_" + modelData.name
            width: page.width
            implicitHeight: 48
            readonly property bool live: !modelData.placeholder && modelData.status === "online"
            background: Rectangle {
                radius: 12
                color: row.index === page.chosen ? "#E2F1EF" : (row.hovered ? "#EEF4F3" : "transparent")
            }
            contentItem: RowLayout {
                spacing: 10
                KyFlag {
                    Layout.leftMargin: 8
                    code: row.modelData.country
                }
                Text {
                    objectName: "routeLocation"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: page.locations.kyNodeLocation(row.modelData)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: root.kyFontFamily
                    font.pixelSize: 15
                    color: row.live ? root.kyInk : root.kyMuted
                }
                Text {
                    Layout.rightMargin: 8
                    text: page.locations.kyNodeActionLabel(row.modelData)
                    textFormat: Text.PlainText
                    font.family: root.kyFontFamily
                    font.pixelSize: 12
                    color: row.live ? root.kyAccent : root.kyMuted
                }
            }
            onClicked: page.locations.kyChooseRoute(index)
        }
    }
}
