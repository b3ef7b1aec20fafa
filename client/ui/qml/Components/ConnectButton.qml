import QtQuick
import QtQuick.Controls.Basic
import Style 1.0
import "../Controls2/TextTypes"
import "../Controls2/FocusKeys.js" as FocusKeys

// The page interface's round connect button: its ring turns while the
// connection changes and lights up once connected.
Button {
    id: root

    property bool isFocusable: true
    property bool connected: false
    property bool busy: false
    property string stateText

    implicitWidth: 190
    implicitHeight: 190
    hoverEnabled: true
    text: stateText

    Keys.onPressed: (event) => FocusKeys.buttonKeys(FocusController, event, root)

    background: Item {
        Rectangle {
            id: ring
            anchors.fill: parent
            radius: width / 2
            color: root.connected ? CorvelStyle.color.goldenApricot
                                  : root.hovered ? CorvelStyle.color.slateGray : CorvelStyle.color.onyxBlack
            border.width: root.activeFocus ? 4 : 2
            border.color: root.busy || root.connected ? CorvelStyle.color.goldenApricot : CorvelStyle.color.charcoalGray
        }

        Rectangle {
            width: 12
            height: 12
            radius: 6
            x: parent.width / 2 - width / 2
            y: 2
            visible: root.busy
            color: CorvelStyle.color.goldenApricot
            transform: Rotation {
                origin.x: 6
                origin.y: ring.height / 2 - 2
                RotationAnimation on angle {
                    running: root.busy && root.visible
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                }
            }
        }
    }

    contentItem: ButtonTextType {
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 2
        elide: Text.ElideRight
        color: root.connected ? CorvelStyle.color.midnightBlack : CorvelStyle.color.paleGray
    }
}
