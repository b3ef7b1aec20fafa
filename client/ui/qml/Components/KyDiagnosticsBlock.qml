import QtQuick
import "../lib/KyDiagnostics.js" as KyDiagnostics

// The help page's diagnostic report, read when the page opens and again on
// request, with a button that copies it for a support request.
Column {
    id: block
    property var account
    property string report: ""
    objectName: "helpDiagnostics"
    spacing: 8

    function refresh() {
        report = KyDiagnostics.render(account.kyUsageFlow.kyCaptureDiagnostic(), root.kyLanguage, function(time) {
            return String(account.connection.kyFormatLocalTime(time, root.kyLanguage))
        })
    }

    Component.onCompleted: refresh()
    Connections {
        target: root
        function onKyLanguageChanged() { block.refresh() }
    }

    KyText {
        width: parent.width
        text: root.kyTr("诊断信息")
        font.weight: Font.DemiBold
    }
    KyText {
        objectName: "diagnosticsState"
        width: parent.width
        color: root.kyMuted
        text: block.account.kyUsageFlow.kyDiagnosticConnectionLabel()
    }
    TextEdit {
        id: reportText
        objectName: "diagnosticsReport"
        width: parent.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.family: root.kyFontFamily
        font.pixelSize: 12
        color: root.kyInk
        text: block.report
    }
    KyButton {
        objectName: "diagnosticsCopy"
        width: parent.width
        text: "复制诊断信息"
        onActivated: {
            block.refresh()
            reportText.selectAll()
            reportText.copy()
            reportText.deselect()
        }
    }
}
