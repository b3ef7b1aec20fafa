import QtQuick

// The round connect button. While connected it sends out three waves per
// cycle and breathes; while busy a ring of eight dots turns.
Item {
    id: indicator

    property bool connected: false
    property bool busy: false
    property bool available: true
    property bool motionEnabled: true
    property bool interactive: true
    property string label: ""
    property color accent: "#087E7A"
    property color idle: "#6C858E"

    readonly property bool waving: connected && !busy && visible && motionEnabled
    readonly property color tone: connected ? accent : (available ? "#0B5F6B" : idle)

    signal clicked()

    implicitWidth: 148
    implicitHeight: 148
    activeFocusOnTab: interactive
    Accessible.role: Accessible.Button
    Accessible.name: label

    Keys.onPressed: (event) => {
        if (interactive && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
            event.accepted = true
            indicator.clicked()
        }
    }

    Repeater {
        model: 3

        Rectangle {
            id: wave

            required property int index

            anchors.centerIn: parent
            width: core.width
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: indicator.accent
            opacity: 0
            visible: indicator.waving

            SequentialAnimation {
                running: indicator.waving
                loops: Animation.Infinite
                PauseAnimation { duration: wave.index * 2800 / 3 }
                ParallelAnimation {
                    NumberAnimation { target: wave; property: "width"; from: core.width; to: indicator.width; duration: 2800 }
                    NumberAnimation { target: wave; property: "opacity"; from: 0.55; to: 0; duration: 2800 }
                }
                PauseAnimation { duration: (2 - wave.index) * 2800 / 3 }
                onStopped: { wave.opacity = 0; wave.width = core.width }
            }
        }
    }

    Rectangle {
        id: core

        anchors.centerIn: parent
        width: parent.width * 0.72
        height: width
        radius: width / 2
        color: indicator.tone
        opacity: indicator.interactive ? 1 : 0.6

        SequentialAnimation on scale {
            running: indicator.waving
            loops: Animation.Infinite
            NumberAnimation { from: 0.96; to: 1.035; duration: 700; easing.type: Easing.InOutSine }
            NumberAnimation { from: 1.035; to: 0.96; duration: 700; easing.type: Easing.InOutSine }
            onStopped: core.scale = 1
        }

        // The power glyph.
        Item {
            anchors.centerIn: parent
            width: parent.width * 0.36
            height: width
            visible: !indicator.busy

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 4
                border.color: "#F4F7F5"
            }
            Rectangle {
                width: 10
                height: parent.height * 0.6
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: -parent.height * 0.12
                color: indicator.tone
            }
            Rectangle {
                width: 4
                height: parent.height * 0.55
                radius: 2
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: -parent.height * 0.12
                color: "#F4F7F5"
            }
        }

        Item {
            id: ring

            anchors.fill: parent
            visible: indicator.busy

            Repeater {
                model: 8

                Rectangle {
                    required property int index

                    width: 8
                    height: 8
                    radius: 4
                    color: "#F4F7F5"
                    opacity: 0.3 + 0.7 * index / 7
                    x: ring.width / 2 - 4 + Math.cos(index * Math.PI / 4) * ring.width * 0.3
                    y: ring.height / 2 - 4 + Math.sin(index * Math.PI / 4) * ring.height * 0.3
                }
            }

            RotationAnimation on rotation {
                running: indicator.busy && indicator.visible
                loops: Animation.Infinite
                from: 0
                to: 360
                duration: 1050
            }
        }
    }

    MouseArea {
        anchors.fill: core
        enabled: indicator.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: indicator.clicked()
    }
}
