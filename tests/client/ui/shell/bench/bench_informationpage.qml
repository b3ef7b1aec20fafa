import QtQuick
import QtTest

// The longest stall of the window's thread while the text of a megabyte
// page arrives and is shown (goal 16 ms): the gaps between the ticks of a
// 1 ms timer, from just before the answer until the whole text is shown.
TestCase {
    id: testCase
    name: "InformationPageStall"
    when: windowShown

    property var windowComponent: Qt.createComponent("qrc:/ui/qml/main2.qml")
    property real last: 0
    property real longest: 0

    Timer {
        id: ticker
        interval: 1
        repeat: true
        onTriggered: {
            const now = Date.now()
            testCase.longest = Math.max(testCase.longest, now - testCase.last)
            testCase.last = now
        }
    }

    // Page text of about `size` characters: lines of words, or one line.
    function pageText(size, lines) {
        const line = "Privacy words that explain how little is kept and for how long, in plain terms. "
        const parts = []
        for (let length = 0; length < size; length += line.length)
            parts.push(line)
        return parts.join(lines ? "\n" : "")
    }

    // A short page shows what the machine itself adds to every stall.
    function test_stall_data() {
        return [
            { tag: "lines", size: 1048576, lines: true },
            { tag: "one line", size: 1048576, lines: false },
            { tag: "a short page", size: 400, lines: true }
        ]
    }

    function test_stall(row) {
        ShellMocks.reset()
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window, windowComponent.errorString())
        window.show()
        tryVerify(function() { return window.kySurfaceReady })
        window.kyLanguage = "en"
        window.kyOpenWebsitePage("privacy/")
        const text = pageText(row.size, row.lines)
        const shown = findChild(window.contentItem, "informationText")
        waitForRendering(window.contentItem)
        last = Date.now()
        longest = 0
        ticker.start()
        ConnectionController.kyPublicInformationReady("req-1", true, text)
        tryVerify(function() { return shown.shown >= shown.source.length }, 60000)
        wait(300)
        ticker.stop()
        console.log("FIGURE: bench_informationpage longest window-thread stall while a page is shown ("
                    + row.tag + "): " + longest + " ms")
    }
}
