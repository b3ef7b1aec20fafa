import QtQuick
import QtQuick.Layouts
import "../Controls2"

// The body every page of the page stack shares: the way back, the page's
// title and description, and below them the page's own fields in one
// scrolling column.
FlickableType {
    id: body

    property string headerText
    property string descriptionText
    property bool backButtonVisible: true
    property var backButtonFunction: null
    default property alias content: column.data

    anchors.fill: parent
    contentHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: body.width - 32
        spacing: 12

        BackButtonType {
            Layout.fillWidth: true
            visible: body.backButtonVisible
            backButtonFunction: body.backButtonFunction
        }
        HeaderType {
            Layout.fillWidth: true
            headerText: body.headerText
            descriptionText: body.descriptionText
        }
    }
}
