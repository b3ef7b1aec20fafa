import QtQuick
import QtQuick.Controls.Basic

// The page stack: pages slide in from the side when asked to.
StackView {
    id: root

    property bool isFocusable: false
    property int slideDuration: 200

    clip: true

    pushEnter: Transition {
        XAnimator { from: root.width; to: 0; duration: root.slideDuration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        XAnimator { from: 0; to: -root.width / 4; duration: root.slideDuration; easing.type: Easing.OutCubic }
    }
    popEnter: Transition {
        XAnimator { from: -root.width / 4; to: 0; duration: root.slideDuration; easing.type: Easing.OutCubic }
    }
    popExit: Transition {
        XAnimator { from: 0; to: root.width; duration: root.slideDuration; easing.type: Easing.OutCubic }
    }
}
