import QtQuick
import QtTest

// The longest stall of the window's thread while the text of a megabyte
// page arrives and is shown (goal 16 ms): the longest gap between the ticks
// of a 1 ms timer in a real event loop (StallMeter), from just before the
// answer until the whole text is shown and drawn. Three figures: the wall
// time (on a loaded machine mostly the time others had the processor), the
// thread's own processor time, and that apart from drawing, which the
// offscreen platform does in software on this thread and a threaded render
// loop does on a thread of its own.
TestCase {
    id: testCase
    name: "InformationPageStall"
    when: windowShown

    property var windowComponent: Qt.createComponent("qrc:/ui/qml/main2.qml")

    // Page text of about `size` characters: lines of words, or one line.
    function pageText(size, lines) {
        const line = "Privacy words that explain how little is kept and for how long, in plain terms. "
        const parts = []
        for (let length = 0; length < size; length += line.length)
            parts.push(line)
        return parts.join(lines ? "\n" : "")
    }

    // A short page shows what showing any page costs here.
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
        // The garbage of making this window and of the last row's is swept
        // now, not while this row is measured.
        gc()
        const longest = StallMeter.measure(window, function() {
            ConnectionController.kyPublicInformationReady("req-1", true, text)
        }, function() { return shown.complete }, 300, 240000)
        verify(longest, "the whole text is shown within four minutes")
        console.log("FIGURE: bench_informationpage longest window-thread stall while a page is shown ("
                    + row.tag + "): " + longest.wall.toFixed(1) + " ms; longest busy "
                    + longest.busy.toFixed(1) + " ms, apart from drawing " + longest.busyApartFromDrawing.toFixed(1)
                    + " ms")
    }
}
