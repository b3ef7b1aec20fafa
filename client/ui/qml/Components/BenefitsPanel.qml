import QtQuick
import QtQuick.Layouts
import Style 1.0
import "../Controls2"
import "../Controls2/TextTypes"

// What a subscription offers, one line with an image per benefit.
ColumnLayout {
    id: root

    property bool isFocusable: false
    property alias model: benefits.model

    spacing: 12

    Repeater {
        id: benefits

        delegate: RowLayout {
            id: benefit

            required property string icon
            required property string title
            required property string body

            Layout.fillWidth: true
            spacing: 12

            Image {
                Layout.alignment: Qt.AlignTop
                source: benefit.icon
                sourceSize: Qt.size(24, 24)
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                ListItemTitleType {
                    Layout.fillWidth: true
                    text: benefit.title
                    textFormat: Text.PlainText
                }

                SmallTextType {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: benefit.body
                    textFormat: Text.PlainText
                    color: CorvelStyle.color.mutedGray
                }
            }
        }
    }
}
