import QtQuick

// The page's red error line and green notice line, worded in the window's
// language; both carry outside data, so they are plain text.
Column {
    spacing: 6
    KyText {
        objectName: "statusError"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(root.kyError)
        color: root.kyDanger
    }
    KyText {
        objectName: "statusNotice"
        width: parent.width
        visible: text.length > 0
        text: root.kyTr(root.kyNotice)
        color: root.kyAccent
    }
}
