import QtQuick

// What the window's first frame shows while its surface is being made: the
// title strip's buttons, the header and the outline of the home page, drawn
// where the surface draws them, with plain Qt Quick items only, so the first
// frame waits for no controls library. It takes no input. It reads the
// window's texts, fonts and colours from the window ("root").
Item {
    id: skeleton

    // The surface's height for the home page it stands for.
    readonly property real kyContentHeight: 36 + 30 + header.height + 10 + homeOutline.implicitHeight

    // The title strip's two buttons.
    Row {
        y: 4
        anchors.right: parent.right
        anchors.rightMargin: 10
        spacing: 2
        Repeater {
            model: ["\u2013", "\u2715"]
            Text {
                required property string modelData
                width: 36
                height: 28
                text: modelData
                textFormat: Text.PlainText
                color: root.kyInk
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The header: the wordmark, the language and the settings button.
    Item {
        id: header
        x: 18
        y: 48
        width: parent.width - 36
        height: 36

        KyBrandWordmark {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            ink: root.kyInk
            accent: root.kyAccent
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            // The language and its chevron, each a text of its own, as the
            // surface's header draws them.
            Row {
                width: implicitWidth + 12
                height: 36
                spacing: 8
                Text {
                    height: parent.height
                    text: root.kyLanguageNames[Math.max(0, root.kyLanguageCodes.indexOf(root.kyLanguagePreference))]
                    textFormat: Text.PlainText
                    font.family: root.kyFontFamily
                    font.pixelSize: 13
                    color: root.kyMuted
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    height: parent.height
                    // Forward: pointing the reading way, left where the layout mirrors.
                    text: root.kyDirected("\u203A")
                    textFormat: Text.PlainText
                    font.family: root.kyFontFamily
                    font.pixelSize: 13
                    color: root.kyMuted
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Rectangle {
                width: 88
                height: 36
                radius: 15
                color: "#FFFFFF"
                border.color: root.kyLine
                Text {
                    anchors.fill: parent
                    text: root.kyTr("设置")
                    textFormat: Text.PlainText
                    font.family: root.kyFontFamily
                    font.pixelSize: 15
                    color: root.kyInk
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }

    // The signed-out home as the surface draws it: its title, the choices,
    // the fields with their hints, the keep-signed-in choice and the
    // buttons, with their words, so the first frame already reads as the
    // sign-in page.
    Column {
        id: homeOutline
        x: 18
        y: header.y + header.height + 10
        width: parent.width - 36
        spacing: 10

        Text {
            text: root.kyTr("登录")
            textFormat: Text.PlainText
            font.family: root.kyFontFamily
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: root.kyInk
        }
        // The sign-in and registration choices, sign-in chosen.
        Row {
            spacing: 6
            Repeater {
                model: ["登录", "邮箱注册", "账号名注册"]
                Rectangle {
                    required property int index
                    required property string modelData
                    width: (homeOutline.width - 12) / 3
                    height: Math.max(44, choiceText.implicitHeight + 16)
                    radius: 12
                    color: index === 0 ? "#E2F1EF" : "#FFFFFF"
                    border.color: index === 0 ? root.kyAccent : root.kyLine
                    Text {
                        id: choiceText
                        anchors.fill: parent
                        anchors.margins: 8
                        text: root.kyTr(modelData)
                        textFormat: Text.PlainText
                        font.family: root.kyFontFamily
                        font.pixelSize: 14
                        font.weight: index === 0 ? Font.DemiBold : Font.Normal
                        color: index === 0 ? root.kyAccent : root.kyInk
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
        Repeater {
            model: ["邮箱、账号名或账号编码", "密码"]
            Rectangle {
                required property string modelData
                width: homeOutline.width
                height: 48
                radius: 10
                color: "#FFFFFF"
                border.color: root.kyLine
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    text: root.kyTr(modelData)
                    textFormat: Text.PlainText
                    font.family: root.kyFontFamily
                    font.pixelSize: 14
                    color: root.kyMuted
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
        Row {
            height: 29
            spacing: 6
            Rectangle {
                width: 26
                height: 26
                anchors.verticalCenter: parent.verticalCenter
                radius: 2
                color: "#FFFFFF"
                border.color: root.kyLine
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.kyTr("保持登录")
                textFormat: Text.PlainText
                font.family: root.kyFontFamily
                font.pixelSize: 14
                color: root.kyInk
            }
        }
        Rectangle {
            width: homeOutline.width
            height: 46
            radius: 15
            color: root.kyAccent
            Text {
                anchors.fill: parent
                text: root.kyTr("登录")
                textFormat: Text.PlainText
                font.family: root.kyFontFamily
                font.pixelSize: 15
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Rectangle {
            width: homeOutline.width
            height: 56
            radius: 12
            color: "#FFFFFF"
            border.color: root.kyLine
            Text {
                anchors.fill: parent
                anchors.leftMargin: 14
                text: root.kyTr("忘记密码？")
                textFormat: Text.PlainText
                font.family: root.kyFontFamily
                font.pixelSize: 15
                color: root.kyInk
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
