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

    // About a megabyte of page text: lines of words, or one line.
    function megabyte(lines) {
        const line = "Privacy words that explain how little is kept and for how long, in plain terms. "
        const parts = []
        for (let length = 0; length < 1048576; length += line.length)
            parts.push(line)
        return parts.join(lines ? "\n" : "")
    }

    function test_stall_data() {
        return [
            { tag: "lines", lines: true },
            { tag: "one line", lines: false }
        ]
    }

    function test_stall(row) {
        ShellMocks.reset()
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window, windowComponent.errorString())
        window.show()
        window.kyLanguage = "en"
        window.kyOpenWebsitePage("privacy/")
        const text = megabyte(row.lines)
        const shown = findChild(window.contentItem, "informationText")
        waitForRendering(window.contentItem)
        last = Date.now()
        longest = 0
        ticker.start()
        ConnectionController.kyPublicInformationReady("req-1", true, text)
        tryVerify(function() { return shown.shown >= shown.source.length }, 60000)
        wait(300)
        ticker.stop()
        console.log("FIGURE: bench_informationpage longest window-thread stall while a 1 MiB page is shown ("
                    + row.tag + "): " + longest + " ms")
    }
}
