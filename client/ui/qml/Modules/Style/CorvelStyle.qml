pragma Singleton

import QtQuick

// The page interface's palette and type face: dark surfaces, light text,
// one warm accent, red and green for warnings and success.
QtObject {
    readonly property string fontFamily: "Inter"

    readonly property QtObject color: QtObject {
        readonly property color transparent: "transparent"
        readonly property color paleGray: "#D7D8DB"
        readonly property color lightGray: "#C1C2C5"
        readonly property color mutedGray: "#878B91"
        readonly property color charcoalGray: "#494B50"
        readonly property color slateGray: "#2C2D30"
        readonly property color onyxBlack: "#1C1D21"
        readonly property color midnightBlack: "#0E0E11"
        readonly property color goldenApricot: "#FBB26A"
        readonly property color burntOrange: "#A85809"
        readonly property color vibrantRed: "#EB5757"
        readonly property color vibrantGreen: "#3FBF6B"
        readonly property color translucentWhite: "#1AFFFFFF"
        readonly property color translucentMidnightBlack: "#CC0E0E11"
        readonly property color translucentGoldenApricot: "#33FBB26A"
        readonly property color translucentRed: "#33EB5757"
        readonly property color translucentGreen: "#333FBF6B"
    }
}
