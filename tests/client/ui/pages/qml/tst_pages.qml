import QtQuick
import QtTest
import PageEnum 1.0
import "qrc:/ui/qml/Controls2"

// Every page id of the page stack, through the page controller's path: each
// page file loads and is made without a QML warning, derives from PageType, and
// the ids the stack has no page for have no file.
TestCase {
    id: testCase
    name: "Pages"
    when: windowShown
    width: 400
    height: 700

    readonly property var withoutFile: [PageEnum.PageAbout, PageEnum.PageProtocolIKev2Settings,
                                        PageEnum.PageSettingsLanguage, 61]

    function initTestCase() {
        if (PageStackFixture.unavailableReason !== "") {
            if (PageStackFixture.failWhenUnavailable)
                fail("fixture unavailable: " + PageStackFixture.unavailableReason)
            skip(PageStackFixture.unavailableReason)
        }
    }

    // Any warning about the window's QML fails the row; the controllers'
    // own log lines (the service is not running) are not the pages'.
    function init() {
        failOnWarning(/qrc:\/ui\/qml\//)
        failOnWarning(/\.qml/)
    }

    function test_page_data() {
        const rows = []
        for (let id = 0; id <= PageEnum.PageUpdate; ++id) {
            const path = PageController.getPagePath(id)
            rows.push({ tag: path.replace("qrc:/ui/qml/Pages2/", "") + " (" + id + ")", id: id, path: path })
        }
        return rows
    }

    function test_page(row) {
        verify(row.path.startsWith("qrc:/ui/qml/Pages2/"), row.path)
        verify(row.path.endsWith(".qml"), row.path)
        if (withoutFile.indexOf(row.id) >= 0) {
            compare(PageStackFixture.resourceExists(row.path), false)
            return
        }
        compare(PageStackFixture.resourceExists(row.path), true)
        const component = Qt.createComponent(row.path)
        compare(component.status, Component.Ready, component.errorString())
        const page = createTemporaryObject(component, testCase)
        verify(page, row.path)
        verify(page instanceof PageType, row.path)
        // Let bindings and deferred work of the page run before the check ends.
        wait(0)
    }
}
