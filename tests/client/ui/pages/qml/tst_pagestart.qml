import QtQuick
import QtQuick.Controls
import QtTest
import PageEnum 1.0

// The page stack as the window makes it, over the real controllers: hidden
// and without input, its first page, closing its last page, and the
// handlers that stay live beneath the surface.
TestCase {
    id: testCase
    name: "PageStart"
    when: windowShown

    readonly property string restoreQuestion:
        "Restore settings from this backup? Your servers and settings will be replaced."
    property var windowComponent: Qt.createComponent("qrc:/ui/qml/main2.qml")

    SignalSpy {
        id: busySpy
        target: PageController
        signalName: "showBusyIndicator"
    }

    function initTestCase() {
        if (PageStackFixture.unavailableReason !== "") {
            if (PageStackFixture.failWhenUnavailable)
                fail("fixture unavailable: " + PageStackFixture.unavailableReason)
            skip(PageStackFixture.unavailableReason)
        }
    }

    function init() {
        PageStackFixture.reset()
        busySpy.clear()
    }

    function makeWindow() {
        compare(windowComponent.status, Component.Ready, windowComponent.errorString())
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        const loader = findChild(window.contentItem, "pageStackLoader")
        // The stack is made after the window's first frame, not before it.
        compare(loader.status, Loader.Null)
        // Drawers and popups open only in a shown window.
        window.show()
        tryVerify(function() { return loader.status === Loader.Ready }, 10000)
        compare(loader.item.hostWindow, window)
        return window
    }

    function pageStart(window) {
        return findChild(window.contentItem, "pageStart")
    }

    function topPage(window) {
        const stack = pageStart(window).tabBarStackView
        return stack.currentItem ? stack.currentItem.objectName : ""
    }

    function questionDrawer(window) {
        return findChild(window, "questionDrawer")
    }

    function notificationText(window) {
        return findChild(window, "notificationPopup").text
    }

    // A backup of one server named so, with the store emptied afterwards
    // and holding another server instead.
    function backupOfOtherServer() {
        PageStackFixture.addServer("Backed up")
        const backup = PageStackFixture.backup()
        PageStackFixture.reset()
        PageStackFixture.addServer("Current")
        return backup
    }

    function test_createdHiddenWithoutInput() {
        const window = makeWindow()
        window.show()
        const start = pageStart(window)
        verify(!start.visible)
        verify(!start.enabled)
        compare(start.tabBarStackView.objectName, "tabBarStackView")
        verify(!start.tabBarStackView.visible)
        verify(!start.activeFocus)
    }

    function test_firstPageWithoutServers() {
        const window = makeWindow()
        compare(topPage(window), "pageSetupWizardStart")
        compare(pageStart(window).tabBarStackView.depth, 1)
    }

    function test_firstPageWithServers() {
        const first = PageStackFixture.addServer("First")
        PageStackFixture.addServer("Second")
        const window = makeWindow()
        compare(topPage(window), "pageHome")
        compare(ServersUiController.defaultServerId, first)
        compare(ServersUiController.processedServerId, first)
    }

    function test_closePage() {
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        const start = pageStart(window)
        start.goToPage(PageEnum.PageSetupWizardTextKey, false)
        compare(start.tabBarStackView.depth, 2)
        start.closePage()
        compare(start.tabBarStackView.depth, 1)
        verify(window.visible)
        start.closePage()
        compare(start.tabBarStackView.depth, 1)
        tryVerify(function() { return !window.visible })
    }

    function test_backupThroughImportAsksThenRestores() {
        const backup = backupOfOtherServer()
        const window = makeWindow()
        PageStackFixture.announceBackupThroughImport(backup)
        const drawer = questionDrawer(window)
        tryVerify(function() { return drawer.opened })
        compare(drawer.headerText, restoreQuestion)
        compare(PageStackFixture.storedServerNames(), ["Current"])
        compare(busySpy.count, 0)

        drawer.yesActivated()
        compare(busySpy.count, 2)
        compare(busySpy.signalArguments[0][0], true)
        compare(busySpy.signalArguments[1][0], false)
        compare(PageStackFixture.storedServerNames(), ["Backed up"])
        compare(notificationText(window), "Settings restored from backup file")
        compare(topPage(window), "pageHome")
        compare(window.kyPage, "home")
        tryVerify(function() { return !drawer.visible })
    }

    function test_backupThroughImportNotRestored_data() {
        return [{ tag: "no" }, { tag: "drawer closed" }]
    }

    function test_backupThroughImportNotRestored(row) {
        const backup = backupOfOtherServer()
        const window = makeWindow()
        const before = PageStackFixture.backup()
        PageStackFixture.announceBackupThroughImport(backup)
        const drawer = questionDrawer(window)
        tryVerify(function() { return drawer.opened })
        const yes = drawer.yesFunction
        if (row.tag === "no")
            drawer.noActivated()
        else
            drawer.close()
        tryVerify(function() { return !drawer.visible })
        // A late answer to the closed question finds nothing to restore.
        yes()
        compare(busySpy.count, 0)
        compare(PageStackFixture.storedServerNames(), ["Current"])
        compare(PageStackFixture.backup(), before)
    }

    function test_questionAnsweredTwice() {
        const backup = backupOfOtherServer()
        const window = makeWindow()
        PageStackFixture.announceBackupThroughImport(backup)
        const drawer = questionDrawer(window)
        tryVerify(function() { return drawer.opened })
        drawer.yesActivated()
        drawer.yesActivated()
        compare(busySpy.count, 2)
        compare(PageStackFixture.storedServerNames(), ["Backed up"])
    }

    function test_refusedBackupWritesNothing() {
        PageStackFixture.addServer("Current")
        const window = makeWindow()
        const before = PageStackFixture.backup()
        PageStackFixture.announceBackupThroughImport("{\"Unknown/key\":1,\"Servers/list\":\"x\"}")
        const drawer = questionDrawer(window)
        tryVerify(function() { return drawer.opened })
        drawer.yesActivated()
        compare(busySpy.count, 2)
        compare(PageStackFixture.backup(), before)
        compare(PageStackFixture.storedServerNames(), ["Current"])
        const error = findChild(window, "errorPopup")
        tryVerify(function() { return error.visible })
        verify(window.kyError.indexOf("ErrorCode") >= 0, window.kyError)
    }

    // Pasted as a key, a backup is refused by the import itself.
    function test_importErrorShowsErrorPopup() {
        PageStackFixture.addServer("Current")
        const backup = PageStackFixture.backup()
        const window = makeWindow()
        verify(!ImportController.extractConfigFromData(backup))
        const error = findChild(window, "errorPopup")
        tryVerify(function() { return error.visible })
        verify(window.kyError.indexOf("903") >= 0, window.kyError)
        verify(!questionDrawer(window).opened)
    }

    function test_restoreBackupFinished() {
        const window = makeWindow()
        const start = pageStart(window)
        start.goToPage(PageEnum.PageSettingsBackup, false)
        window.kyOpenPage("settings")
        SettingsController.restoreBackupFinished()
        compare(notificationText(window), "Settings restored from backup file")
        compare(topPage(window), "pageHome")
        compare(window.kyPage, "home")
    }

    function test_loggingOnShowsNotice() {
        const window = makeWindow()
        SettingsController.toggleLogging(true)
        compare(notificationText(window), "Logging is enabled. Logs are switched off and deleted after 14 days.")
        findChild(window, "notificationPopup").text = ""
        SettingsController.toggleLogging(false)
        compare(notificationText(window), "")
    }

    function test_backupPageWarnsFirst() {
        const window = makeWindow()
        window.show()
        const start = pageStart(window)
        start.goToPage(PageEnum.PageSettingsBackup, false)
        const page = start.tabBarStackView.currentItem
        compare(page.objectName, "pageSettingsBackup")
        const warning = findChild(page, "backupWarning")
        verify(!warning.opened)
        page.makeBackup()
        tryVerify(function() { return warning.opened })
        compare(warning.headerText, "The backup file holds your server passwords and private keys")
    }
}
