import QtQuick
import QtQuick.Layouts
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
    property string text: ""
    property bool loading: false
    property bool failed: false

    readonly property string language: root.kyLanguage
    readonly property bool titled: name === "features" || name === "contact"
    // "features" and "contact" show their first line as the title and the
    // rest with a blank line between lines.
    property string title: ""
    // The text is read from here once per answer: every read of a string
    // property makes a script copy the engine counts in full, and a
    // megabyte of them brings on collections that hold the window.
    onTextChanged: arrange()
    onTitledChanged: arrange()

    function arrange() {
        const value = text
        const titleEnd = titled ? (value.indexOf("\n") < 0 ? value.length : value.indexOf("\n")) : 0
        title = value.slice(0, titleEnd)
        bodyView.show(titled ? value.slice(titleEnd + 1).replace(/\n/g, "\n\n") : value)
    }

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
        text = ""
        failed = false
        loading = false
        if (name === "licenses") {
            requestId = ""
            text = KyInformation.document("licenses", language).text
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
            page.text = ok ? text : ""
        }
    }

    KyText {
        objectName: "informationTitle"
        width: parent.width
        visible: text.length > 0
        text: page.name === "licenses" ? KyInformation.licenseLabel(page.language) : page.title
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
        visible: source.length > 0
        // The body as shown; `source` holds it for the script.
        property string text: ""
        property var source: ""
        // Characters laid out per frame, and the most one piece holds.
        readonly property int frameBudget: 4000
        readonly property int pieceLength: 1000
        property int shown: 0

        function show(body) {
            source = body
            text = body
            pieces.clear()
            shown = 0
            showMore()
        }

        // The end of the next piece of `body` from `from`: its last line
        // break within the piece length, else its last space, else the
        // length (never inside a surrogate pair). Only that stretch is
        // searched.
        function pieceEnd(body, from) {
            if (from + pieceLength >= body.length)
                return body.length
            const stretch = body.slice(from, from + pieceLength + 1)
            const lineBreak = stretch.lastIndexOf("\n")
            if (lineBreak >= 0)
                return from + lineBreak
            const space = stretch.lastIndexOf(" ")
            if (space > 0)
                return from + space
            const end = from + pieceLength
            const code = body.charCodeAt(end - 1)
            return code >= 0xD800 && code <= 0xDBFF ? end - 1 : end
        }

        function showMore() {
            const body = source
            let at = shown
            const budgetEnd = at + frameBudget
            while (at < body.length && at < budgetEnd) {
                const end = pieceEnd(body, at)
                pieces.append({ piece: body.slice(at, end) })
                // The break or space a piece ends at is the line between pieces.
                at = end < body.length && (body[end] === "\n" || body[end] === " ") ? end + 1 : end
            }
            shown = at
        }

        ListModel {
            id: pieces
        }
        Timer {
            interval: 16
            repeat: true
            running: bodyView.shown < bodyView.source.length
            onTriggered: bodyView.showMore()
        }
        Repeater {
            model: pieces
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
