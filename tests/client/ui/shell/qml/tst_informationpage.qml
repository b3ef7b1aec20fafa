import QtQuick
import QtTest

// The window's information page: one read per showing in the window's
// language, only the current read's answer shown, the offline text with a
// retry, the licence notice kept in the window, and leaving cancels.
TestCase {
    id: testCase
    name: "InformationPage"
    when: windowShown

    property var windowComponent: Qt.createComponent("qrc:/ui/qml/main2.qml")

    function init() {
        ShellMocks.reset()
    }

    function makeWindow() {
        compare(windowComponent.status, Component.Ready, windowComponent.errorString())
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        window.show()
        // The surface is made beside the first frame.
        tryVerify(function() { return window.kySurfaceReady })
        return window
    }

    function item(window, name) {
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function reads() {
        return ConnectionController.calls.filter(function(call) { return call.indexOf("read ") === 0 })
    }

    function test_onlyTheCurrentReadShows() {
        const window = makeWindow()
        window.kyLanguage = "de"
        window.kyOpenPage("settings")
        window.kyOpenWebsitePage("privacy/")
        compare(window.kyPage, "information")
        compare(reads(), ["read req-1 privacy de"])
        verify(item(window, "informationLoading").visible)
        ConnectionController.kyPublicInformationReady("req-0", true, "old text")
        compare(item(window, "informationText").text, "")
        ConnectionController.kyPublicInformationReady("req-1", true, "Privacy\nWe keep little.")
        compare(item(window, "informationText").text, "Privacy\nWe keep little.")
        verify(!item(window, "informationLoading").visible)
        // A change of language reads again; the earlier answer no longer counts.
        window.kyLanguage = "fr"
        compare(reads(), ["read req-1 privacy de", "read req-2 privacy fr"])
        ConnectionController.kyPublicInformationReady("req-1", true, "stale")
        compare(item(window, "informationText").text, "")
        window.kyGoBack()
        compare(window.kyPage, "settings")
        verify(ConnectionController.calls.indexOf("cancel information") >= 0)
        ConnectionController.kyPublicInformationReady("req-2", true, "late")
    }

    function test_featuresShowTheirFirstLineAsTitle() {
        const window = makeWindow()
        window.kyLanguage = "en"
        window.kyOpenWebsitePage("features/")
        ConnectionController.kyPublicInformationReady("req-1", true, "Features\nFast\nSafe")
        compare(item(window, "informationTitle").text, "Features")
        compare(item(window, "informationText").text, "Fast\n\nSafe")
    }

    function test_failureOffersRetry_data() {
        return [
            { tag: "refused", refuse: true },
            { tag: "not ok", refuse: false }
        ]
    }

    function test_failureOffersRetry(row) {
        const window = makeWindow()
        window.kyLanguage = "en"
        ConnectionController.refuseInformation = row.refuse
        window.kyOpenWebsitePage("terms/")
        if (!row.refuse)
            ConnectionController.kyPublicInformationReady("req-1", false, "")
        const offline = item(window, "informationOffline")
        verify(offline.visible)
        compare(offline.text, "This page could not be loaded. Check your connection and try again.")
        ConnectionController.refuseInformation = false
        item(window, "informationRetry").activated()
        compare(reads().length, 2)
        verify(!offline.visible)
    }

    // A long text is shown whole, in pieces of at most 1000 characters laid
    // out a few per frame; a short one at once.
    function test_longTextShownInPieces() {
        const window = makeWindow()
        window.kyLanguage = "en"
        window.kyOpenWebsitePage("privacy/")
        const view = item(window, "informationText")
        const shownPieces = function() {
            const pieces = []
            for (let i = 0; i < view.children.length; ++i) {
                if (view.children[i].text !== undefined)
                    pieces.push(view.children[i].text)
            }
            return pieces
        }
        ConnectionController.kyPublicInformationReady("req-1", true, "Short")
        compare(shownPieces(), ["Short"])
        let text = ""
        for (let i = 0; i < 3000; ++i)
            text += "Line " + i + " of words\n"
        // One line without spaces, with a character of two halves where a
        // piece of that line would end.
        text += "x".repeat(999) + "\ud83d\ude00" + "y".repeat(5000)
        ConnectionController.kyPublicInformationReady("req-1", true, text)
        verify(!view.complete)
        tryVerify(function() { return view.complete }, 20000)
        const pieces = shownPieces()
        verify(pieces.length > 10)
        for (const piece of pieces) {
            verify(piece.length <= 1000, piece.length)
            const first = piece.charCodeAt(0)
            verify(first < 0xDC00 || first > 0xDFFF)
        }
        const letters = function(value) { return value.replace(/[\n ]/g, "") }
        compare(letters(pieces.join("")), letters(text))
    }

    function test_licencesAreNeverFetched() {
        const window = makeWindow()
        window.kyLanguage = "en"
        window.kyOpenWebsitePage("licenses/")
        compare(reads(), [])
        verify(item(window, "informationText").text.indexOf("Chromium") >= 0)
        verify(item(window, "informationText").text.indexOf("Qt WebEngine") >= 0)
    }

    function test_refundFromTermsReturnsToTerms() {
        const window = makeWindow()
        window.kyLanguage = "zh-Hant"
        window.kyOpenWebsitePage("terms/")
        item(window, "informationRefund").activated()
        compare(reads()[reads().length - 1], "read req-" + reads().length + " refund-policy zh-Hant", JSON.stringify(reads()))
        window.kyGoBack()
        compare(window.kyPage, "information")
        compare(window.kyInformationPage, "terms")
    }
}
