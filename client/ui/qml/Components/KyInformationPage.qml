import QtQuick
import QtQuick.Layouts
import KyTextPieces 1.0
import KyBackendOrigins 1.0
import "../lib/KyInformation.js" as KyInformation
import "../lib/KyPrivacyAnchors.js" as KyPrivacyAnchors

// One of the web site's public pages, read live in the window's language
// and shown as plain text; the licence notice is the one this build keeps.
// Only the answer to the current read is shown; leaving cancels it.
Column {
    id: page
    // "features", "contact", "privacy", "terms", "support", "refund" or "licenses".
    property string name: ""
    property var reader: null
    objectName: "informationPage"
    spacing: 10

    property string requestId: ""
    property bool loading: false
    property bool failed: false

    readonly property string language: root.kyLanguage
    // "features" and "contact" show their first line as the title and the
    // rest with a blank line between lines.
    readonly property bool titled: name === "features" || name === "contact"

    property bool completed: false
    onNameChanged: if (completed) read()
    onLanguageChanged: if (completed) read()
    Component.onCompleted: {
        completed = true
        read()
    }
    Component.onDestruction: {
        requestId = ""
        reader.kyCancelPublicInformation()
    }

    function read() {
        bodyPieces.text = ""
        failed = false
        loading = false
        if (name === "licenses") {
            requestId = ""
            bodyPieces.text = KyInformation.document("licenses", language).text
            return
        }
        requestId = reader.kyCreateRequestId()
        loading = true
        // Read from the name itself: a binding on it may not have followed yet.
        const sitePage = name === "refund" ? "refund-policy" : name
        if (!reader.kyReadPublicInformation(requestId, sitePage, language)) {
            loading = false
            failed = true
        }
    }

    function openSource() {
        const source = KyInformation.document(name, language).source
        if (KyInformation.isSourceLink(source, name, KyBackendOrigins.website))
            Qt.openUrlExternally(source)
    }

    Connections {
        target: page.reader
        ignoreUnknownSignals: true
        function onKyPublicInformationReady(id, ok, text) {
            if (id !== page.requestId || id.length === 0)
                return
            page.loading = false
            page.failed = !ok
            // Handed on once: every script read of a megabyte string is a
            // copy the engine counts in full.
            bodyPieces.text = ok ? text : ""
        }
    }

    KyText {
        objectName: "informationTitle"
        width: parent.width
        visible: text.length > 0
        text: page.name === "licenses" ? KyInformation.licenseLabel(page.language) : bodyPieces.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
    KyText {
        objectName: "informationLoading"
        width: parent.width
        visible: page.loading
        text: root.kyTr("正在加载…")
        color: root.kyMuted
    }
    // The body in pieces, laid out a few per frame: a page of a megabyte
    // laid out at once would hold the window for a long time.
    Column {
        id: bodyView
        objectName: "informationText"
        width: parent.width
        visible: bodyPieces.bodyLength > 0
        // The body as shown, and whether every piece of it is offered.
        readonly property alias text: bodyPieces.body
        readonly property alias complete: bodyPieces.complete

        KyTextPieces {
            id: bodyPieces
            titled: page.titled
        }
        Timer {
            interval: 16
            repeat: true
            running: !bodyPieces.complete
            onTriggered: bodyPieces.showMore()
        }
        Repeater {
            model: bodyPieces
            KyText {
                required property string piece
                width: bodyView.width
                text: piece
            }
        }
    }
    KyText {
        objectName: "informationOffline"
        width: parent.width
        visible: page.failed
        text: KyInformation.copy("offline", page.language)
        color: root.kyDanger
    }
    KyButton {
        objectName: "informationRetry"
        width: parent.width
        visible: page.failed
        text: "重试"
        onActivated: page.read()
    }
    KyButton {
        objectName: "informationContact"
        width: parent.width
        visible: page.name === "privacy"
        text: KyPrivacyAnchors.contactLabel(page.language)
        onActivated: {
            root.kyInformationParent = "privacy"
            root.kyInformationPage = "contact"
        }
    }
    KyButton {
        objectName: "informationDataControls"
        width: parent.width
        visible: page.name === "privacy"
        text: KyPrivacyAnchors.dataLabel(page.language)
        onActivated: Qt.openUrlExternally(KyBackendOrigins.privacyDataControls)
    }
    KyButton {
        objectName: "informationRefund"
        width: parent.width
        visible: page.name === "terms"
        text: "退款政策"
        onActivated: {
            root.kyInformationParent = "terms"
            root.kyInformationPage = "refund"
        }
    }
    KyButton {
        objectName: "informationSource"
        width: parent.width
        visible: page.name === "privacy" || page.name === "terms"
        text: "在浏览器中打开"
        onActivated: page.openSource()
    }
}
