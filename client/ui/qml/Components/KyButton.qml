import QtQuick
import QtQuick.Controls

// A piece of the window surface; it reads the window's texts, fonts and
// colours from the window ("root") it is created in.
AbstractButton {
    id: kyButton

    property bool actionEnabled: true
    property bool visuallyUnavailable: false
    property string unavailableReason: ""
    property bool primary: false
    signal activated()

    implicitHeight: 46
    implicitWidth: Math.max(120, buttonLabel.implicitWidth + 32)
    // The label keeps clear of the border; one too long is elided.
    leftPadding: 12
    rightPadding: 12
    font.family: root.kyFontFamily
    font.pixelSize: 15
    ToolTip.timeout: 4000
    // The height is fixed: a label that does not fit shows whole as a tool tip.
    ToolTip.visible: hovered && buttonLabel.truncated
    ToolTip.text: buttonLabel.text

    background: Rectangle {
        radius: 15
        color: kyButton.primary ? (kyButton.visuallyUnavailable ? "#9DB9B8" : root.kyAccent)
                                : (kyButton.hovered ? "#E2ECEC" : "#FFFFFF")
        border.color: kyButton.primary ? "transparent" : (kyButton.activeFocus ? root.kyAccent : root.kyLine)
    }
    contentItem: Text {
        id: buttonLabel
        text: root.kyTr(kyButton.text)
        textFormat: Text.PlainText
        font: kyButton.font
        color: kyButton.primary ? "#FFFFFF" : root.kyInk
        opacity: kyButton.visuallyUnavailable ? 0.6 : 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    onClicked: {
        if (actionEnabled) {
            activated()
        } else if (unavailableReason.length > 0) {
            root.kyError = root.kyTr(unavailableReason)
            ToolTip.show(root.kyTr(unavailableReason), 4000)
        }
    }
}
