import QtQuick
import QtQuick.Controls
import QtTest

// The window shell's logic: closing and the tray preference, preferences that
// cannot be stored, the keyboard, going back, the language, the popups and
// drawers, the connect button and texts from outside shown literally.
TestCase {
    id: testCase
    name: "WindowShell"
    when: windowShown

    readonly property string saveFailed: "设置未能保存到电脑；本次仍可使用。"
    readonly property string serviceNotRunning: "KYVPN 后台服务未运行，未建立连接。请重启 KYVPN 或重新安装后再试。"
    property var windowComponent: Qt.createComponent("qrc:/ui/qml/main2.qml")

    function init() {
        ShellMocks.reset()
    }

    function makeWindow(stored) {
        if (stored)
            ConnectionController.stored = stored
        compare(windowComponent.status, Component.Ready, windowComponent.errorString())
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        // The surface is made beside the first frame.
        tryVerify(function() { return window.kySurfaceReady })
        // What the account's start-up asked of the connection is its own test's.
        ConnectionController.calls = []
        return window
    }

    // Home lists the servers only for a signed-in account.
    function makeSignedInWindow() {
        const window = makeWindow()
        findChild(window, "kyAccount").kyToken = "tok"
        verify(window.kySignedIn)
        return window
    }

    function item(window, name) {
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    // The window makes its dialogs after its first frame.
    function waitForDialogs(window) {
        tryVerify(function() { return findChild(window, "confirmDialog") !== null })
    }

    function addServer(name, id, isDefault) {
        ServersModel.append({ name: name, serverDescription: "OpenVPN", serverId: id, isDefault: isDefault })
    }

    // The first frame waits for no controls library: the window is complete
    // with its start skeleton while the surface is still being made; the
    // surface then takes its place at the same height.
    function test_surfaceReplacesStartSkeleton() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        verify(!window.kySurfaceReady)
        const skeleton = findChild(window.contentItem, "startSkeleton")
        verify(skeleton.visible)
        verify(!findChild(window.contentItem, "surfaceLoader").visible)
        const height = window.height
        tryVerify(function() { return window.kySurfaceReady })
        verify(!skeleton.visible)
        verify(findChild(window.contentItem, "signInForm").visible)
        compare(window.height, height)
    }

    // What waits for the credential store waits for the window's first
    // frame, which only a shown window draws.
    function test_firstFrameShown() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        verify(!window.kyFirstFrameShown)
        window.show()
        tryVerify(function() { return window.kyFirstFrameShown })
    }

    function test_closeWithTrayHides() {
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        verify(window.kyCloseToTray)
        window.close()
        tryVerify(function() { return !window.visible })
        compare(PageController.calls, ["closeWindow"])
    }

    // A desktop without a tray: hiding the window would leave the client
    // out of reach, so closing asks even with close-to-tray chosen.
    function test_closeOnADesktopWithoutTrayAsks() {
        ShellMocks.pages.trayAvailable = false
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        verify(window.kyCloseToTray)
        window.close()
        verify(findChild(window, "confirmDialog").visible)
        verify(window.visible)
        compare(ShellMocks.pages.calls.indexOf("closeWindow"), -1)
    }

    function test_closeWithoutTrayAsks_data() {
        return [
            { tag: "en", language: "en", title: "Disconnect and exit?",
              message: "This disconnects the VPN and exits KYVPN." },
            { tag: "zh", language: "zh", title: "断开连接并退出？", message: "这将断开 VPN 并退出 KYVPN。" }
        ]
    }

    function test_closeWithoutTrayAsks(row) {
        const window = makeWindow({ trayPreferenceV39: "1", closeToTray: "false", languagePreferenceV2: row.language })
        window.show()
        verify(!window.kyCloseToTray)
        window.close()
        const confirm = findChild(window, "confirmDialog")
        verify(confirm.visible)
        compare(confirm.titleText, row.title)
        compare(confirm.messageText, row.message)
        verify(window.visible)
        compare(PageController.calls, [])
        ConnectionController.isConnected = true
        confirm.accept()
        compare(ConnectionController.calls, ["close checkout", "allow false", "user disconnect"])
        // The client ends only once the tunnel is reported down.
        compare(PageController.calls, [])
        ConnectionController.isConnected = false
        ConnectionController.connectionStateChanged()
        tryCompare(PageController, "calls", ["closeApplication"])
    }

    function test_trayQuitRequestAsks() {
        const window = makeWindow()
        ConnectionController.kyTrayQuitRequested()
        const confirm = findChild(window, "confirmDialog")
        verify(confirm.visible)
        compare(confirm.messageText, "This will disconnect the VPN and exit KYVPN.")
    }

    function test_trayPreferenceAtStartup_data() {
        return [
            { tag: "nothing stored", stored: {}, expected: true },
            { tag: "old false without migration", stored: { closeToTray: "false" }, expected: true },
            { tag: "migrated false", stored: { trayPreferenceV39: "1", closeToTray: "false" }, expected: false },
            { tag: "migrated true", stored: { trayPreferenceV39: "1", closeToTray: "true" }, expected: true },
            { tag: "migrated, no choice", stored: { trayPreferenceV39: "1" }, expected: true },
            { tag: "other migration mark", stored: { trayPreferenceV39: "2", closeToTray: "false" }, expected: true }
        ]
    }

    function test_trayPreferenceAtStartup(row) {
        const window = makeWindow(row.stored)
        compare(window.kyCloseToTray, row.expected)
    }

    function test_setTrayRun() {
        const window = makeWindow()
        window.kySetTrayRun(false)
        verify(!window.kyCloseToTray)
        compare(ConnectionController.stored.closeToTray, "false")
        compare(ConnectionController.stored.trayPreferenceV39, "1")
        compare(window.kyError, "")
    }

    function test_failedWriteKeepsChoice() {
        const window = makeWindow()
        ConnectionController.failWrites = true
        window.kySetTrayRun(false)
        verify(window.kyCloseToTray)
        compare(window.kyError, saveFailed)

        window.kyError = ""
        window.kyOpenLanguagePage()
        window.kyChooseLanguage("de")
        compare(window.kyLanguagePreference, "de")
        compare(window.kyLanguage, "de")
        compare(window.kyError, saveFailed)
        compare(window.kyPage, "language")

        ConnectionController.failWrites = false
        window.kyChooseLanguage("fr")
        compare(window.kyError, "")
        compare(window.kyPage, "home")
    }

    function test_escape_data() {
        return [
            { tag: "home", page: "home", dialog: false, consumed: true, after: "home" },
            { tag: "devices", page: "devices", dialog: false, consumed: true, after: "settings" },
            { tag: "usage", page: "usage", dialog: false, consumed: true, after: "home" },
            { tag: "open dialog", page: "devices", dialog: true, consumed: false, after: "devices" }
        ]
    }

    function test_escape(row) {
        const window = makeWindow()
        window.kyPage = row.page
        if (row.dialog)
            window.kyConfirm("quit", "t", "m")
        compare(window.kyHandleWindowKey(Qt.Key_Escape), row.consumed)
        compare(window.kyPage, row.after)
        verify(!window.kyHandleWindowKey(Qt.Key_A))
    }

    function test_escapeKeyOnTheSurface() {
        const window = makeWindow()
        window.show()
        window.requestActivate()
        tryVerify(function() { return window.active })
        window.kyPage = "devices"
        keyClick(Qt.Key_Escape)
        compare(window.kyPage, "settings")
    }

    function test_goBack_data() {
        return [
            { tag: "home", page: "home", expected: "home" },
            { tag: "details", page: "details", expected: "home" },
            { tag: "devices", page: "devices", expected: "settings" },
            { tag: "password", page: "password", expected: "settings" },
            { tag: "email", page: "email", expected: "settings" },
            { tag: "announcements", page: "announcements", expected: "settings" },
            { tag: "deletion signed in", page: "deletion", signedIn: true, expected: "settings" },
            { tag: "deletion signed out", page: "deletion", signedIn: false, expected: "home" },
            { tag: "language from plan", page: "language", languageReturn: "plan", expected: "plan" },
            { tag: "language from checkout", page: "language", languageReturn: "checkout", expected: "home" },
            { tag: "help from settings", page: "help", helpReturn: "settings", expected: "settings" },
            { tag: "help from routes", page: "help", helpReturn: "routes", expected: "routes" },
            { tag: "information from help", page: "information", informationReturn: "help", expected: "help" },
            { tag: "help and information loop", page: "help", helpReturn: "information",
              informationReturn: "help", expected: "settings", resetReturns: true },
            { tag: "information and help loop", page: "information", helpReturn: "information",
              informationReturn: "help", expected: "settings", resetReturns: true },
            { tag: "refund from terms", page: "information", information: "refund", parent: "terms",
              informationReturn: "help", expected: "information", expectedInformation: "terms" },
            { tag: "contact from privacy", page: "information", information: "contact", parent: "privacy",
              expected: "information", expectedInformation: "privacy" },
            { tag: "refund alone", page: "information", information: "refund", parent: "",
              informationReturn: "plan", expected: "plan" },
            { tag: "checkout", page: "checkout", expected: "plan", checkoutClosed: true }
        ]
    }

    function test_goBack(row) {
        const window = makeWindow()
        window.kySignedIn = row.signedIn === true
        if (row.languageReturn !== undefined)
            window.kyLanguageReturnPage = row.languageReturn
        if (row.helpReturn !== undefined)
            window.kyHelpReturnPage = row.helpReturn
        if (row.informationReturn !== undefined)
            window.kyInformationReturnPage = row.informationReturn
        if (row.information !== undefined) {
            window.kyInformationPage = row.information
            window.kyInformationParent = row.parent
        }
        window.kyPage = row.page
        window.kyGoBack()
        compare(window.kyPage, row.expected)
        if (row.expectedInformation !== undefined)
            compare(window.kyInformationPage, row.expectedInformation)
        if (row.resetReturns) {
            compare(window.kyHelpReturnPage, "settings")
            compare(window.kyInformationReturnPage, "settings")
        }
        compare(ConnectionController.calls.indexOf("close checkout") >= 0, row.checkoutClosed === true)
    }

    function test_headerButton() {
        const window = makeWindow()
        window.kyHeaderButtonActivated()
        compare(window.kyPage, "settings")
        window.kyHeaderButtonActivated()
        compare(window.kyPage, "home")
    }

    function test_resolveLanguage_data() {
        return [
            { tag: "zh_HK", system: ["zh_HK"], expected: "zh-Hant" },
            { tag: "zh-TW", system: ["zh-TW"], expected: "zh-Hant" },
            { tag: "zh-Hant-CN", system: ["zh-Hant-CN"], expected: "zh-Hant" },
            { tag: "ZH_mo", system: ["ZH_mo"], expected: "zh-Hant" },
            { tag: "zh-CN", system: ["zh-CN"], expected: "zh" },
            { tag: "pt-BR", system: ["pt-BR"], expected: "pt" },
            { tag: "sv", system: ["sv"], expected: "en" },
            { tag: "sv then de", system: ["sv-SE", "de-AT"], expected: "de" },
            { tag: "no languages", system: [], expected: "en" },
            { tag: "AR upper case", system: ["AR_EG"], expected: "ar" },
            { tag: "the word system", system: ["system"], expected: "en" }
        ]
    }

    function test_resolveLanguage(row) {
        const window = makeWindow()
        window.kySystemLanguages = row.system
        compare(window.kyResolveLanguage("system"), row.expected)
        if (row.system.length === 1)
            compare(window.kyResolveLanguage(row.system[0]), row.expected)
    }

    // A page opens at its top, also the language page opened from a settings
    // page scrolled down; the scroll bar keeps a lane beside the rows, on the
    // left where the layout is mirrored.
    function test_pagesOpenAtTheirTop_data() {
        return [
            { tag: "left to right", stored: "en", mirrored: false },
            { tag: "mirrored", stored: "ar", mirrored: true }
        ]
    }

    function test_pagesOpenAtTheirTop(row) {
        const window = makeSignedInWindow()
        window.kyChooseLanguage(row.stored)
        compare(window.kyMirrored, row.mirrored)
        window.kyPage = "settings"
        const column = item(window, "pageColumn")
        const flick = column.parent.parent
        tryVerify(function() { return flick.contentHeight > flick.height })
        flick.contentY = flick.contentHeight - flick.height
        verify(flick.contentY > 0)
        window.kyPage = "language"
        compare(flick.contentY, 0)
        verify(column.width + column.kyScrollLane <= flick.width)
        compare(column.x, row.mirrored ? column.kyScrollLane : 0)
    }

    // Every visible text of a page at the window's default size, in window
    // coordinates.
    function visibleTexts(item, found) {
        if (!item.visible || item.opacity === 0)
            return found
        if (item.hasOwnProperty("truncated") && item.hasOwnProperty("elide") && item.text.length > 0)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            visibleTexts(item.children[i], found)
        return found
    }

    // Sign-in, home, settings and the language page in English, Simplified
    // Chinese, Arabic and German: no text is cut off and none lies under the
    // scroll bar; a screenshot of each is kept beside the test.
    function test_pagesFitInEveryLanguage_data() {
        const rows = []
        for (const language of ["en", "zh", "ar", "de"]) {
            for (const page of ["signin", "home", "settings", "language"])
                rows.push({ tag: language + " " + page, language: language, page: page })
        }
        return rows
    }

    function test_pagesFitInEveryLanguage(row) {
        const window = row.page === "signin" ? makeWindow() : makeSignedInWindow()
        window.kyChooseLanguage(row.language)
        window.kyPage = row.page === "signin" ? "home" : row.page
        const column = item(window, "pageColumn")
        const flick = column.parent.parent
        const scrollBar = flick.ScrollBar.vertical
        waitForRendering(window.contentItem)
        const texts = visibleTexts(column, [])
        verify(texts.length > 3, "texts on the page")
        const bar = scrollBar.mapToItem(null, 0, 0)
        for (const text of texts) {
            verify(!text.truncated, row.tag + ": cut off: " + text.text)
            const at = text.mapToItem(null, 0, 0)
            const overlaps = at.x < bar.x + scrollBar.width && bar.x < at.x + text.width
            verify(!overlaps || text.width === 0, row.tag + ": under the scroll bar: " + text.text)
        }
        compare(window.width, 400)
        verify(window.height >= 600, "window height " + window.height)
        const shot = grabImage(flick.parent)
        verify(shot.width > 0 && shot.height > 0)
        shot.save("surface-" + row.language + "-" + row.page + ".png")
    }

    function test_startupLanguage_data() {
        return [
            { tag: "stored fa", stored: "fa", preference: "fa", language: "fa", mirrored: true },
            { tag: "stored zh-Hant", stored: "zh-Hant", preference: "zh-Hant", language: "zh-Hant", mirrored: false },
            { tag: "outside the list", stored: "xx", preference: "system" },
            { tag: "markup", stored: "<b>de</b>", preference: "system" }
        ]
    }

    function test_startupLanguage(row) {
        const window = makeWindow({ languagePreferenceV2: row.stored })
        compare(window.kyLanguagePreference, row.preference)
        if (row.language !== undefined) {
            compare(window.kyLanguage, row.language)
            compare(window.kyMirrored, row.mirrored)
        }
        // The header's chevrons are texts of their own, which a mirrored
        // line turns: beside the language's name, in another script's font,
        // the chevron kept pointing right in Arabic and Persian.
        const name = findChild(window.contentItem, "headerLanguageName")
        const chevron = findChild(window.contentItem, "headerLanguageChevron")
        verify(name.text.length > 0)
        compare(name.text.indexOf("\u203A"), -1)
        compare(chevron.text, window.kyMirrored ? "\u200F\u203A" : "\u203A")
        window.kyOpenPage("settings")
        const back = findChild(window.contentItem, "headerBackChevron")
        verify(back.visible)
        compare(back.text, window.kyMirrored ? "\u200F\u2039" : "\u2039")
        compare(findChild(window.contentItem, "headerButton").text, "返回")
    }

    function test_reresolvedOnActivation() {
        const window = makeWindow()
        window.kySystemLanguages = ["de-DE"]
        window.kyApplicationStateChanged(Qt.ApplicationActive)
        compare(window.kyLanguage, "de")
        window.kySystemLanguages = ["ja"]
        window.kyApplicationStateChanged(Qt.ApplicationInactive)
        compare(window.kyLanguage, "de")
        window.kyApplicationStateChanged(Qt.ApplicationActive)
        compare(window.kyLanguage, "ja")
        window.kyChooseLanguage("fr")
        window.kyApplicationStateChanged(Qt.ApplicationActive)
        compare(window.kyLanguage, "fr")
        window.kyChooseLanguage("nope")
        compare(window.kyLanguagePreference, "fr")
    }

    function test_errorText_data() {
        return [
            { tag: "805", text: "ErrorCode: 805. Route failure", expected: "805 \u00B7 " },
            { tag: "805 banner", text: "<a href=\"x\" style=\"color: #FBB26A;\">ErrorCode: 805</a>. Route",
              expected: "805 \u00B7 " },
            { tag: "8050", text: "ErrorCode: 8050. Other", expected: "ErrorCode: 8050. Other" },
            { tag: "103 banner", text: "<a href=\"troubleshooting\" style=\"color: #FBB26A;\">ErrorCode: 103</a>. "
                                       + "Background service is not running",
              expected: "ErrorCode: 103. Background service is not running" },
            { tag: "tags", text: "<b>bold</b> <img src=x>text", expected: "bold text" }
        ]
    }

    function test_errorText(row) {
        const window = makeWindow()
        PageController.showErrorMessage(row.text)
        if (row.expected.indexOf("805 ") === 0) {
            verify(window.kyRouteError805().length > 0)
            compare(window.kyError, row.expected + window.kyRouteError805())
        }
        else
            compare(window.kyError, row.expected)
        verify(findChild(window, "errorPopup").visible)
        const line = item(window, "homeErrorLine")
        compare(line.textFormat, Text.PlainText)
    }

    // Signed in, a connection's error is the connect road's to word. The
    // core's banner may come before or after the road hears the code: either
    // way it neither shows nor overwrites the road's words, then or later. A
    // banner of an error the road did not take still shows.
    function test_connectionErrorInTheRoadsWords_data() {
        return [
            { tag: "banner first", bannerFirst: true },
            { tag: "code first", bannerFirst: false }
        ]
    }

    function test_connectionErrorInTheRoadsWords(row) {
        const window = makeSignedInWindow()
        const road = findChild(window, "kyAccount").kyConnectFlow
        const seen = []
        const watch = function() { seen.push(window.kyError) }
        window.kyErrorChanged.connect(watch)
        const banner = "<a href=\"troubleshooting\" style=\"color: #FBB26A;\">ErrorCode: 103</a>.  "
                       + "Background service is not running"
        if (row.bannerFirst)
            PageController.showErrorMessage(banner)
        ConnectionController.connectionErrorOccurred(103)
        if (!row.bannerFirst)
            PageController.showErrorMessage(banner)
        tryVerify(function() { return road.kyNativeErrorsThisTurn.length === 0 })
        wait(50)
        window.kyErrorChanged.disconnect(watch)
        compare(seen.length, 1, JSON.stringify(seen))
        compare(seen[0], serviceNotRunning)
        compare(window.kyError, seen[0])
        const popup = findChild(window, "errorPopup")
        verify(popup === null || !popup.visible)

        PageController.showErrorMessage("ErrorCode: 1109. Other")
        tryCompare(window, "kyError", "ErrorCode: 1109. Other")
        verify(findChild(window, "errorPopup").visible)
    }

    function test_notificationCloses() {
        const window = makeWindow()
        window.kyNotificationMs = 30
        PageController.showNotificationMessage("Split tunnelling by application is not applied")
        const popup = findChild(window, "notificationPopup")
        verify(popup.visible)
        compare(popup.text, "Split tunnelling by application is not applied")
        tryVerify(function() { return !popup.visible })
    }

    function test_notificationIntervalDefault() {
        const window = makeWindow()
        compare(window.kyNotificationMs, 3000)
    }

    function test_passphraseDrawer() {
        const window = makeWindow()
        window.show()
        waitForDialogs(window)
        const drawer = findChild(window, "passphraseDrawer")
        window.kyBusy = true
        PageController.showPassphraseRequestDrawer()
        tryVerify(function() { return drawer.opened })
        verify(!window.kyBusy)
        findChild(window, "passphraseField").text = "secret"
        drawer.close()
        tryVerify(function() { return !drawer.visible })
        compare(PageController.passphrases, [""])

        PageController.showPassphraseRequestDrawer()
        tryVerify(function() { return drawer.opened })
        compare(findChild(window, "passphraseField").text, "")
        findChild(window, "passphraseField").text = "secret"
        findChild(window, "passphraseSave").activated()
        tryVerify(function() { return !drawer.visible })
        compare(PageController.passphrases, ["", "secret"])
    }

    function test_unsupportedDrawer_data() {
        return [
            { tag: "disconnected", connected: false, removed: ["remove b"] },
            { tag: "connected", connected: true, removed: [] }
        ]
    }

    function test_unsupportedDrawer(row) {
        const window = makeWindow()
        ConnectionController.isConnected = row.connected
        PageController.unsupportedConnectDrawerRequested()
        verify(findChild(window, "unsupportedDrawer").visible)
        findChild(window, "unsupportedRemove").activated()
        compare(ServersUiController.calls, row.removed)
        compare(window.kyError.length > 0, row.connected)
    }

    function test_questionDrawerClosesFirst() {
        const window = makeWindow()
        window.show()
        waitForDialogs(window)
        const drawer = findChild(window, "questionDrawer")
        const order = []
        drawer.aboutToHide.connect(function() { order.push("closed") })
        window.showQuestionDrawer("h", "d", "yes", "no", function() { order.push("yes") }, null)
        tryVerify(function() { return drawer.opened })
        drawer.yesFunction()
        compare(order, ["closed", "yes"])
        tryVerify(function() { return !drawer.visible })
    }

    function test_busyIndicator() {
        const window = makeWindow()
        PageController.showBusyIndicator(true)
        verify(window.kyBusy)
        verify(!item(window, "homeConnectButton").interactive)
        PageController.showBusyIndicator(false)
        verify(!window.kyBusy)
        compare(PageController.calls, ["disableControls true", "disableControls false"])
    }

    // Signed out the main button connects nothing; a running connection
    // it stops.
    function test_connectButton() {
        const window = makeWindow()
        window.kyConnectButtonActivated()
        compare(ConnectionController.calls, [])

        ConnectionController.isConnectionInProgress = true
        window.kyConnectButtonActivated()
        compare(ConnectionController.calls, ["allow false", "user disconnect"])
        compare(findChild(window, "kyAccount").kyEndAction, "cancel")
        ConnectionController.isConnectionInProgress = false
        ConnectionController.connectionStateChanged()
        compare(findChild(window, "kyAccount").kyEndAction, "")
    }

    // Signed in, the main button and the tray start the account's connect
    // road; nothing is opened before it has a configuration.
    function test_trayConnectAndDisconnect() {
        const window = makeSignedInWindow()
        const account = findChild(window, "kyAccount")
        ConnectionController.kyTrayConnectRequested()
        compare(account.kyPhase, "checking")
        compare(item(window, "homeConnectButton").label, window.kyTr("取消连接"))
        compare(ConnectionController.calls.indexOf("open"), -1)
        ConnectionController.kyTrayConnectRequested()
        compare(account.kyPhase, "checking")

        ConnectionController.calls = []
        ConnectionController.kyTrayDisconnectRequested()
        compare(ConnectionController.calls, ["allow false", "user disconnect"])
        compare(account.kyEndAction, "cancel")
    }

    function test_outsideTextsShownLiterally_data() {
        return [
            { tag: "10,000 characters", name: "N".repeat(10000) },
            { tag: "markup", name: "<b>bold</b><img src=\"file:///etc/passwd\">&amp;" }
        ]
    }

    function test_outsideTextsShownLiterally(row) {
        const window = makeSignedInWindow()
        window.show()
        PageController.showNotificationMessage(row.name)
        const text = findChild(window, "notificationText")
        compare(text.textFormat, Text.PlainText)
        compare(text.text, row.name)
        // Still usable: the header button works.
        window.kyHeaderButtonActivated()
        compare(window.kyPage, "settings")
    }

    function test_frameSwapAcknowledgesUpdateStartup() {
        ConnectionController.kyUpdateStartupPending = true
        const window = makeWindow()
        window.show()
        tryVerify(function() { return ConnectionController.calls.indexOf("acknowledge") >= 0 })
        ConnectionController.kyUpdateStartupPending = false
    }

    function test_windowShape() {
        const window = makeWindow()
        compare(window.objectName, "mainWindow")
        verify(!window.visible)
        compare(window.title, "")
        verify((window.flags & Qt.FramelessWindowHint) !== 0)
        compare(window.kyRadius, 24)
        compare(window.maximumWidth, 600)
        verify(window.height >= Math.min(600, window.kyAvailableHeight - 24))
        let handles = 0
        function count(node) {
            for (let i = 0; i < node.children.length; ++i) {
                if (node.children[i].objectName === "resizeHandle")
                    ++handles
                count(node.children[i])
            }
        }
        count(window.contentItem)
        compare(handles, 8)
        // The dialogs are made after the first frame, not before it.
        verify(!findChild(window, "mainFileDialog"))
        window.show()
        tryVerify(function() { return findChild(window, "mainFileDialog") !== null })
        verify(findChild(window, "confirmDialog"))
    }

    // A window that starts hidden shows no frame; its dialogs come anyway.
    function test_dialogsOfHiddenWindow() {
        const window = makeWindow()
        verify(!findChild(window, "confirmDialog"))
        tryVerify(function() { return findChild(window, "mainFileDialog") !== null }, 10000)
        verify(!window.visible)
    }

    readonly property string pixel: "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="

    function screenshot(window, name) {
        // For review only: never compared.
        grabImage(window.contentItem).save(ScreenshotFolder + "/" + name + ".png")
    }

    function test_captchaDialog() {
        const window = makeWindow()
        window.show()
        waitForDialogs(window)
        const dialog = findChild(window, "captchaDialog")
        SubscriptionUiController.captchaRequired("c1", pixel, "<b>Six digits</b>")
        tryVerify(function() { return dialog.opened })
        tryCompare(findChild(window, "captchaImage"), "status", Image.Ready)
        compare(findChild(window, "captchaHint").text, "<b>Six digits</b>")
        compare(findChild(window, "captchaHint").textFormat, Text.PlainText)
        screenshot(window, "shell-captcha")

        // Nothing typed: nothing sent.
        findChild(window, "captchaSubmit").clicked()
        verify(!window.kyBusy)
        compare(SubscriptionUiController.calls, [])

        findChild(window, "captchaRefresh").activated()
        compare(SubscriptionUiController.calls, ["refresh"])

        dialog.answer = "123456"
        findChild(window, "captchaSubmit").activated()
        verify(window.kyBusy)
        tryCompare(SubscriptionUiController, "calls", ["refresh", "solved c1 123456"])

        // A new captcha replaces the old one and lifts the busy indicator.
        SubscriptionUiController.captchaRequired("c2", pixel, "")
        verify(!window.kyBusy)
        compare(dialog.captchaId, "c2")
        compare(dialog.answer, "")
        verify(!findChild(window, "captchaHint").visible)

        window.kyShowBusy(true)
        SubscriptionUiController.errorOccurred(1)
        verify(!window.kyBusy)

        window.kyShowBusy(true)
        SubscriptionUiController.captchaFlowDismissRequested()
        verify(!window.kyBusy)
        tryVerify(function() { return !dialog.visible })

        // Closed, an error leaves the busy indicator alone.
        window.kyShowBusy(true)
        SubscriptionUiController.errorOccurred(1)
        verify(window.kyBusy)
    }

    function test_captchaCloseOnlyCloses() {
        const window = makeWindow()
        window.show()
        waitForDialogs(window)
        const dialog = findChild(window, "captchaDialog")
        SubscriptionUiController.captchaRequired("c1", pixel, "")
        tryVerify(function() { return dialog.opened })
        findChild(window, "captchaClose").clicked()
        tryVerify(function() { return !dialog.visible })
        compare(SubscriptionUiController.calls, [])
    }

    function test_captchaBadInput_data() {
        return [
            { tag: "not base64", image: "\"><img src=x>", answer: "12ab34", sent: "1234" },
            { tag: "a URL", image: "file:///etc/passwd", answer: "1234567890", sent: "123456" },
            { tag: "huge", image: "A".repeat(100000), answer: "\u0661\u0662", sent: "" }
        ]
    }

    function test_captchaBadInput(row) {
        const window = makeWindow()
        window.show()
        SubscriptionUiController.captchaRequired("c", row.image, "")
        const image = findChild(window, "captchaImage")
        verify(String(image.source).indexOf("file:") < 0)
        verify(String(image.source) === "" || String(image.source).indexOf("data:image/png;base64,") === 0)
        compare(window.kyCaptchaAnswer(row.answer), row.sent)
        findChild(window, "captchaDialog").answer = row.answer
        findChild(window, "captchaSubmit").clicked()
        if (row.sent.length > 0)
            tryCompare(SubscriptionUiController, "calls", ["solved c " + row.sent])
        else
            compare(SubscriptionUiController.calls, [])
    }

    function test_subscriptionExpiredDrawer() {
        const window = makeWindow()
        window.show()
        waitForDialogs(window)
        const drawer = findChild(window, "subscriptionExpiredDrawer")
        SubscriptionUiController.subscriptionExpiredOnServer()
        tryVerify(function() { return drawer.opened })
        screenshot(window, "shell-subscription-expired")
        findChild(window, "subscriptionRenew").activated()
        tryVerify(function() { return !drawer.visible })
        compare(window.kyPage, "plan")
    }

    function test_renewalLinkNeverOpened() {
        const window = makeWindow()
        SubscriptionUiController.renewalLinkReceived("https://example.invalid/pay")
        compare(window.kyError, "In-app payment could not be opened. Please try again.")
        verify(findChild(window, "errorPopup").visible)
    }

    function test_planEntry() {
        const window = makeWindow()
        window.show()
        const entry = item(window, "homePlanEntry")
        verify(!entry.visible)
        window.kySignedIn = true
        window.kyPlanSummary = "<i>VIP</i> until 2027-01-01"
        window.kyPlanNeedsRenewal = true
        verify(entry.visible)
        entry.clicked()
        compare(window.kyPage, "plan")
    }

    function test_modesAtStartup_data() {
        return [
            { tag: "nothing stored", stored: {}, mode: "auto", traffic: "smart" },
            { tag: "udp and global", stored: { mode: "udp", trafficMode: "global" }, mode: "udp", traffic: "global" },
            { tag: "tcp", stored: { mode: "tcp" }, mode: "tcp", traffic: "smart" },
            { tag: "unknown values", stored: { mode: "UDP", trafficMode: "Global" }, mode: "auto", traffic: "smart" }
        ]
    }

    function test_modesAtStartup(row) {
        const window = makeWindow(row.stored)
        compare(window.kyMode, row.mode)
        compare(window.kyTrafficMode, row.traffic)
    }

    function test_chooseModes_data() {
        return [
            { tag: "traffic", kind: "traffic", value: "global", stored: "trafficMode=global", changed: true },
            { tag: "protocol", kind: "protocol", value: "tcp", stored: "mode=tcp", changed: true },
            { tag: "unknown protocol", kind: "protocol", value: "quic", changed: false },
            { tag: "unknown traffic", kind: "traffic", value: "direct", changed: false },
            { tag: "while connected", kind: "protocol", value: "udp", connected: true, changed: false },
            { tag: "while busy", kind: "traffic", value: "global", busy: true, changed: false },
            { tag: "write fails", kind: "protocol", value: "udp", failWrites: true, stored: "mode=udp",
              changed: true, saveFailed: true }
        ]
    }

    function test_chooseModes(row) {
        const window = makeWindow()
        window.show()
        ConnectionController.isConnected = row.connected === true
        ConnectionController.failWrites = row.failWrites === true
        if (row.busy)
            window.kyShowBusy(true)
        window.kyPage = "settings"
        const selector = item(window, row.kind === "traffic" ? "settingsTrafficMode" : "settingsProtocolMode")
        const before = row.kind === "traffic" ? window.kyTrafficMode : window.kyMode
        if (row.kind === "traffic")
            window.kyChooseTrafficMode(row.value)
        else
            window.kyChooseProtocolMode(row.value)
        const after = row.kind === "traffic" ? window.kyTrafficMode : window.kyMode
        compare(after, row.changed ? row.value : before)
        compare(selector.current, after)
        compare(selector.enabled, !(row.connected || row.busy))
        const stores = ConnectionController.calls.filter(function(call) { return call.indexOf("store ") === 0 })
        compare(stores, row.stored ? ["store " + row.stored] : [])
        compare(window.kyError, row.saveFailed ? saveFailed : "")
    }

    function test_modeSelectorClicks() {
        const window = makeWindow()
        window.show()
        window.kyPage = "settings"
        const traffic = item(window, "settingsTrafficMode")
        const protocol = item(window, "settingsProtocolMode")
        waitForRendering(window.contentItem)
        mouseClick(findChild(traffic, "segment_global"))
        compare(window.kyTrafficMode, "global")
        mouseClick(findChild(protocol, "segment_udp"))
        compare(window.kyMode, "udp")
        screenshot(window, "shell-settings")
        compare(ConnectionController.stored.trafficMode, "global")
        compare(ConnectionController.stored.mode, "udp")
    }

    // Signed out, the tray's connect asks for a sign-in and connects nothing.
    function test_trayConnectSignedOut() {
        const window = makeWindow({ languagePreferenceV2: "zh" })
        addServer("Alpha", "a", true)
        let raised = 0
        const count = function() { raised += 1 }
        PageController.raiseMainWindow.connect(count)
        ConnectionController.kyTrayConnectRequested()
        PageController.raiseMainWindow.disconnect(count)
        compare(ConnectionController.calls, [])
        compare(window.kyError, "请先登录后再连接。")
        compare(raised, 1)
    }

    // Signed out, home is the sign-in form with the status lines: no
    // servers and no connect button below it.
    function test_signedOutHomeIsTheForm() {
        addServer("Alpha", "a", true)
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        verify(item(window, "signInForm").visible)
        for (const name of ["homeConnectButton", "homeStateText", "homePlanEntry", "homeLocation"])
            verify(!item(window, name).visible, name)
        window.kyError = "x"
        verify(item(window, "homeErrorLine").visible)
        findChild(window, "kyAccount").kyToken = "tok"
        verify(!item(window, "signInForm").visible)
        for (const name of ["homeConnectButton", "homeStateText", "homePlanEntry", "homeLocation"])
            verify(item(window, name).visible, name)
        // The stored servers are not listed on the signed-in home.
        verify(findChild(window.contentItem, "homeServerList") === null)
    }

    // A shown password hides again when the page changes.
    function test_passwordFieldsHideAgain() {
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        const form = item(window, "signInForm")
        verify(form.visible)
        const password = item(window, "signInPassword")
        password.revealed = true
        compare(password.echoMode, TextInput.Normal)
        window.kyPage = "settings"
        compare(password.echoMode, TextInput.Password)
    }

    // The sign-in form edits the account script's fields; a form that fails
    // its local check shows why and sends nothing.
    function test_signInFormReachesTheScript() {
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        const account = findChild(window, "kyAccount")
        verify(account)
        const identifier = item(window, "signInIdentifier")
        window.requestActivate()
        tryVerify(function() { return window.active })
        identifier.forceActiveFocus()
        tryVerify(function() { return identifier.activeFocus })
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(account.kyLoginInput, "ab")
        mouseClick(item(window, "signInSubmit"))
        compare(window.kyError, "请填写有效邮箱或账号及密码。")
        compare(item(window, "homeErrorLine").text, window.kyTr("请填写有效邮箱或账号及密码。"))
        verify(!account.kyLoginBusy)
        compare(ConnectionController.calls, [])
    }

    // Signed in, settings shows the account block; its sign-out asks first.
    function test_signOutAsksFirst() {
        const window = makeWindow({ languagePreferenceV2: "zh" })
        window.show()
        const account = findChild(window, "kyAccount")
        account.kyToken = "tok"
        account.kyEmail = "a@example.org"
        verify(window.kySignedIn)
        window.kyOpenSettings()
        tryVerify(function() { return findChild(window.contentItem, "settingsLogout") !== null })
        compare(findChild(window.contentItem, "settingsAccountName").text, "a@example.org")
        findChild(window.contentItem, "settingsLogout").clicked()
        const confirm = findChild(window, "confirmDialog")
        verify(confirm.visible)
        compare(confirm.titleText, "退出当前账号？")
        compare(confirm.messageText, "将先断开连接，再清除本次登录信息与此版本导入的本地配置。下次需要重新登录。")
        confirm.reject()
    }

    // A deletion request left open is checked from the sign-in form: the
    // entry shows only with an open receipt and leads to its status check.
    function test_signInDeletionStatusEntry_data() {
        return [
            { tag: "no receipt", receipts: [], shown: false },
            { tag: "open receipt", receipts: [{ version: 1, request_id: "r-1", owner: "KY-1", token: "rt",
                                                state: "unconfirmed" }], shown: true },
            { tag: "refused receipt", receipts: [{ version: 1, request_id: "r-1", owner: "KY-1", token: "rt",
                                                   state: "not_accepted" }], shown: false }
        ]
    }

    function test_signInDeletionStatusEntry(row) {
        ConnectionController.receipts = row.receipts
        const window = makeWindow()
        window.show()
        tryVerify(function() { return window.visible })
        // The receipts are read once the window has shown its first frame.
        const account = findChild(window, "kyAccount")
        tryVerify(function() { return account.kyDeletionReceipts.length === row.receipts.length })
        const entry = item(window, "signInDeletionStatus")
        compare(entry.visible, row.shown)
        if (!row.shown)
            return
        compare(entry.text, "Check processing status")
        waitForRendering(window.contentItem)
        mouseClick(entry)
        compare(window.kyPage, "deletion")
        tryVerify(function() { return findChild(window.contentItem, "deletionCheck") !== null })
        verify(item(window, "deletionCheck").visible)
        verify(!item(window, "deletionSubmit").visible, "an open request is only checked, never sent again")
        window.kyGoBack()
        compare(window.kyPage, "home")
    }

    // The deletion is confirmed in a dialog before anything is saved or
    // sent; a receipt the store refuses stops it with nothing submitted.
    function test_deletionAsksFirst_data() {
        return [
            { tag: "rejected", accept: false, calls: [] },
            { tag: "accepted, receipt refused", accept: true, calls: ["save receipt req-1 KY-1"],
              error: "The private progress receipt could not be saved. Nothing was submitted." }
        ]
    }

    function test_deletionAsksFirst(row) {
        ConnectionController.refuseReceipts = true
        const window = makeWindow({ languagePreferenceV2: "en" })
        window.show()
        waitForDialogs(window)
        const account = findChild(window, "kyAccount")
        account.kyToken = "tok"
        account.kyAccountCode = "KY-1"
        window.kyOpenSettings()
        tryVerify(function() { return findChild(window.contentItem, "settingsDeleteAccount") !== null })
        item(window, "settingsDeleteAccount").clicked()
        compare(window.kyPage, "deletion")
        tryVerify(function() { return findChild(window.contentItem, "deletionSubmit") !== null })
        // Without the password and the box ticked, nothing is asked.
        item(window, "deletionSubmit").activated()
        const confirm = findChild(window, "confirmDialog")
        verify(!confirm.visible)
        compare(window.kyError, "Enter your current password and confirm permanent account deletion.")
        account.kyDeletionFlow.kyPasswordInput = "secret"
        account.kyDeletionFlow.kyConfirmed = true
        item(window, "deletionSubmit").activated()
        verify(confirm.visible)
        compare(confirm.action, "delete-account")
        compare(confirm.titleText, "Permanently delete account?")
        ConnectionController.calls = []
        if (row.accept)
            confirm.accept()
        else
            confirm.reject()
        compare(ConnectionController.calls.filter(function(call) { return call.indexOf("receipt") >= 0 }), row.calls)
        compare(window.kyError, row.error === undefined ? "" : row.error)
        verify(!account.kyDeletionPending)
    }

    // Signed in, home carries the traffic and protocol selectors, locked
    // while a connection is on its way or a stop runs.
    function test_homeModeSelectors() {
        const window = makeSignedInWindow()
        window.show()
        const traffic = item(window, "homeTrafficMode")
        const protocol = item(window, "homeProtocolMode")
        verify(traffic.visible && protocol.visible)
        verify(traffic.enabled && protocol.enabled)
        compare(traffic.current, "smart")
        ConnectionController.isConnectionInProgress = true
        verify(!traffic.enabled && !protocol.enabled)
        ConnectionController.isConnectionInProgress = false
        const account = findChild(window, "kyAccount")
        account.kyEndAction = "cancel"
        verify(!traffic.enabled && !protocol.enabled)
        account.kyEndAction = ""
        ConnectionController.kyUpdateStartupPending = true
        verify(!traffic.enabled && !protocol.enabled)
        ConnectionController.kyUpdateStartupPending = false
        verify(traffic.enabled)
        findChild(window, "kyAccount").kyToken = ""
        verify(!traffic.visible && !protocol.visible)
    }

    // Signed in, home leads to the details and the usage of the last days,
    // and help shows the diagnostic report.
    function test_detailsUsageAndDiagnostics() {
        const window = makeSignedInWindow()
        window.show()
        item(window, "homeUsage").clicked()
        compare(window.kyPage, "usage")
        tryVerify(function() { return findChild(window.contentItem, "usagePage") !== null })
        const account = findChild(window, "kyAccount")
        compare(account.kyUsageFlow.kyUsageRows.length, 7)
        window.kyGoBack()
        item(window, "homeDetails").clicked()
        compare(window.kyPage, "details")
        tryVerify(function() { return findChild(window.contentItem, "detailsPage") !== null })
        compare(item(window, "detailsStatus").text, window.kyUiCopy("当前未连接", "目前未連線", "Not connected"))
        window.kyOpenPage("help")
        tryVerify(function() { return findChild(window.contentItem, "diagnosticsReport") !== null })
        const report = item(window, "diagnosticsReport").text.split("\n")
        compare(report[0], "KY VPN")
        verify(report.length > 10)
    }
}
