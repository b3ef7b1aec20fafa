import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import PageEnum 1.0
import SortFilterProxyModel 0.2
import KyBackendOrigins 1.0
import "Components"
import "lib/KyText.js" as KyText
import "lib/KyLocales.js" as KyLocales
import "lib/KyInformation.js" as KyInformation

// The client's only window: a frameless light surface with its own title
// strip, a header, one scrolling page column chosen by kyPage, and the shell's
// popups and drawers. Every text of the surface goes through kyTr or kyUiCopy
// with kyLanguage; texts that carry outside data are shown as plain text.
Window {
    id: root

    objectName: "mainWindow"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    // The start-up logic shows it.
    visible: false
    color: "transparent"
    title: ""

    readonly property int kyAvailableWidth: Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1280
    readonly property int kyAvailableHeight: Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 900
    readonly property int kyRadius: (visibility === Window.Maximized || visibility === Window.FullScreen) ? 0 : 24
    readonly property int kyPreferredHeight: Math.min(kyAvailableHeight - 24, Math.max(600, Math.min(840,
        kyPage === "checkout" ? 800
                              : chrome.height + 30 + header.implicitHeight + 10 + pageColumn.implicitHeight)))

    width: Math.min(400, kyAvailableWidth - 24)
    height: kyPreferredHeight
    minimumWidth: Math.min(400, kyAvailableWidth - 24)
    minimumHeight: Math.min(600, kyAvailableHeight - 24)
    maximumWidth: 600
    maximumHeight: Math.max(760, kyAvailableHeight - 24)

    // Shell state.
    property string kyPage: "home"
    property string kyLanguage: "en"
    property string kyLanguagePreference: "system"
    readonly property var kyLanguageCodes: ["system", "zh", "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi", "id",
                                            "ja", "ko", "pt", "ru", "th", "tr", "vi"]
    readonly property var kyLanguageNames: [kyTr("跟随系统"), "简体中文", "繁體中文", "English", "العربية", "Deutsch",
                                            "Español", "فارسی", "Français", "हिन्दी", "Bahasa Indonesia", "日本語",
                                            "한국어", "Português", "Русский", "ไทย", "Türkçe", "Tiếng Việt"]
    property bool kyCloseToTray: true
    property string kyError: ""
    property string kyNotice: ""
    readonly property color kyInk: "#173F4E"
    readonly property color kyMuted: "#6C858E"
    readonly property color kyAccent: "#087E7A"
    readonly property color kyDanger: "#C4372F"
    readonly property color kySurfaceColour: "#F4F7F5"
    readonly property color kyLine: "#C7DADB"

    // Where the language, help and information pages return to, and the
    // information page shown with the one it was opened from.
    property string kyLanguageReturnPage: "home"
    property string kyHelpReturnPage: "settings"
    property string kyInformationReturnPage: "settings"
    property string kyInformationPage: ""
    property string kyInformationParent: ""
    // The account's sign-in, as the account script holds it.
    property bool kySignedIn: kyAccount.kyAuthenticated
    // Raised to hide every password field again.
    property int kyPasswordHideSerial: 0
    property bool kyBusy: false
    // How long a notification stays.
    property int kyNotificationMs: 3000
    // The number of stored servers.
    property int kyServerCount: 0
    // The system's UI languages; null reads them from the locale each time.
    property var kySystemLanguages: null
    // Connection modes: the protocol ("auto", "udp", "tcp") and the traffic
    // routing ("smart", "global").
    property string kyMode: "auto"
    property string kyTrafficMode: "smart"
    // The plan line of the home page.
    property string kyPlanSummary: kyPlans.kyAccount.length > 0 ? kyPlans.kyAccount
                                                                 : kyTr(kyPlans.kyPlanView.title)
    property bool kyPlanNeedsRenewal: kyPlans.kyPlanView.warning

    readonly property var kyBackTargets: ["home", "settings", "plan", "routes", "details", "usage", "password",
                                          "devices", "email", "deletion", "help", "recovery", "information"]
    readonly property string kySaveFailedText: "设置未能保存到电脑；本次仍可使用。"
    readonly property string kyFontFamily: ({ "hi": "Nirmala UI", "ko": "Malgun Gothic", "th": "Leelawadee UI",
                                              "ja": "Yu Gothic UI", "zh": "Microsoft YaHei UI",
                                              "zh-Hant": "Microsoft JhengHei UI" })[kyLanguage] || "Segoe UI"
    readonly property bool kyMirrored: kyLanguage === "ar" || kyLanguage === "fa"
    readonly property bool kyConnectionActive: ConnectionController.isConnected
                                               || ConnectionController.isConnectionInProgress

    // Texts.

    function kyTr(text) {
        return KyText.tr(text, kyLanguage)
    }

    function kyUiCopy(zh, zhHant, en) {
        return KyText.uiCopy(zh, zhHant, en, kyLanguage)
    }

    function kyTraditional(text) {
        return KyText.traditional(text)
    }

    function kyVipPlanName(months) {
        return KyLocales.vipPlan(months, kyLanguage)
    }

    function kyRouteError805() {
        return KyLocales.networkRouteError805(kyLanguage)
    }

    // What the error popup shows for an error text: the text without tags,
    // and the localised route message for error 805.
    function kyErrorDisplayText(text) {
        const plain = kyTr(text).replace(/<[^>]*>/g, "")
        if (/^ErrorCode:\s*805\.\s/.test(plain))
            return "805 \u00B7 " + kyRouteError805()
        return plain
    }

    // Language.

    function kyResolveLanguage(preference) {
        let candidates = [preference]
        if (preference === "system" || preference === undefined || preference === null || preference === "")
            candidates = kySystemLanguages !== null ? kySystemLanguages : Qt.locale().uiLanguages
        for (let i = 0; i < candidates.length; ++i) {
            const name = String(candidates[i]).replace(/_/g, "-")
            if (/^zh-(TW|HK|MO|Hant)/i.test(name))
                return "zh-Hant"
            const base = name.split("-")[0].toLowerCase()
            if (base !== "system" && kyLanguageCodes.indexOf(base) > 0)
                return base
        }
        return "en"
    }

    function kyChooseLanguage(code) {
        if (kyLanguageCodes.indexOf(code) < 0)
            return
        const stored = kySave("languagePreferenceV2", code)
        kyLanguagePreference = code
        kyLanguage = kyResolveLanguage(code)
        if (!stored)
            return
        if (kyError === kySaveFailedText)
            kyError = ""
        if (kyPage === "language")
            kyGoBack()
    }

    function kyApplicationStateChanged(state) {
        if (state === Qt.ApplicationActive && kyLanguagePreference === "system")
            kyLanguage = kyResolveLanguage("system")
    }

    // Preferences.

    function kyPreference(key, fallback) {
        return ConnectionController.kyPreference(key, fallback)
    }

    function kySave(key, value) {
        if (ConnectionController.kyStorePreference(key, String(value)))
            return true
        kyError = kySaveFailedText
        return false
    }

    function kyTrayPreferenceAtStartup(migrated, closeToTray) {
        return migrated === "1" ? closeToTray !== "false" : true
    }

    function kySetTrayRun(enabled) {
        const trayStored = kySave("closeToTray", enabled ? "true" : "false")
        const migrationStored = kySave("trayPreferenceV39", "1")
        if (trayStored && migrationStored)
            kyCloseToTray = enabled
    }

    // Connection modes. A change while a connection runs or the window is
    // busy belongs to the account's switching flow; here it is refused.
    function kyModeFromPreference(value) {
        return ["auto", "udp", "tcp"].indexOf(value) >= 0 ? value : "auto"
    }

    function kyTrafficModeFromPreference(value) {
        return value === "global" ? "global" : "smart"
    }

    // Signed in, a change may replace the tunnel: the account script checks
    // first and switches; signed out it is only a preference.
    readonly property bool kyModesLocked: kyBusy || ConnectionController.kyUpdateStartupPending
                                          || kyAccount.kyEndAction.length > 0
                                          || (kySignedIn ? kyAccount.kySwitchFlow.kyBusy() : kyConnectionActive)

    function kyChooseProtocolMode(mode) {
        if (kySignedIn)
            return kyAccount.kySwitchFlow.kySetProtocol(mode)
        if (["auto", "udp", "tcp"].indexOf(mode) < 0 || mode === kyMode || kyConnectionActive || kyBusy)
            return false
        kyMode = mode
        return kySave("mode", mode)
    }

    function kyChooseTrafficMode(mode) {
        if (kySignedIn)
            return kyAccount.kySwitchFlow.kySetTrafficMode(mode)
        if ((mode !== "smart" && mode !== "global") || mode === kyTrafficMode || kyConnectionActive || kyBusy)
            return false
        kyTrafficMode = mode
        return kySave("trafficMode", mode)
    }

    // Navigation.

    function kyOpenPage(page) {
        kyError = ""
        kyNotice = ""
        kyPage = page
    }

    function kyOpenLanguagePage() {
        kyLanguageReturnPage = kyPage
        kyOpenPage("language")
    }

    function kyOpenSettings() {
        kyOpenPage("settings")
        kyReloadAccount()
    }

    // Returning to settings reads the plan again (a recent read is reused).
    function kyReloadAccount() {
        kyPlans.kyLoadAccount(false)
    }

    // Entering the plan page reads the plan and the prices on the next turn.
    function kyOpenPlanPage() {
        kyOpenPage("plan")
        Qt.callLater(function() {
            kyPlans.kyLoadAccount(false)
            kyPlans.kyLoadCatalog(false)
        })
    }

    // The web site (an empty page) in the system browser, or one of its
    // public pages inside the window, returning to the page it came from.
    function kyOpenWebsitePage(page) {
        if (page === "") {
            kyPlans.kyOpenOfficialWebsite()
            return
        }
        const name = String(page).replace(/\/$/, "")
        if (["features", "contact", "privacy", "terms", "support", "licenses", "refund-policy"].indexOf(name) < 0)
            return
        if (kyPage !== "information")
            kyInformationReturnPage = kyPage
        kyInformationParent = ""
        kyInformationPage = name === "refund-policy" ? "refund" : name
        kyOpenPage("information")
    }

    function kyCloseCheckout() {
        kyPurchase.kyCloseInlineCheckout()
    }

    function kyGoBack() {
        if (kyPage === "checkout") {
            kyCloseCheckout()
            return
        }
        if (kyPage === "information"
                && ((kyInformationPage === "refund" && kyInformationParent === "terms")
                    || (kyInformationPage === "contact" && kyInformationParent === "privacy"))) {
            kyInformationPage = kyInformationParent
            kyInformationParent = ""
            return
        }
        let target = "home"
        if (kyPage === "information")
            target = kyInformationReturnPage
        else if (kyPage === "language")
            target = kyLanguageReturnPage
        else if (kyPage === "help")
            target = kyHelpReturnPage
        else if (["devices", "password", "email", "deletion", "announcements"].indexOf(kyPage) >= 0)
            target = "settings"
        if (kyBackTargets.indexOf(target) < 0)
            target = "home"
        if ((kyPage === "help" || kyPage === "information")
                && kyHelpReturnPage === "information" && kyInformationReturnPage === "help") {
            target = "settings"
            kyHelpReturnPage = "settings"
            kyInformationReturnPage = "settings"
        }
        if (kyPage === "deletion" && !kySignedIn)
            target = "home"
        kyOpenPage(target)
        if (target === "settings")
            kyReloadAccount()
    }

    function kyHeaderButtonActivated() {
        if (kyPage === "home")
            kyOpenSettings()
        else
            kyGoBack()
    }

    // Escape goes back; an open dialog keeps it. True when consumed.
    function kyHandleWindowKey(key) {
        if (key !== Qt.Key_Escape)
            return false
        kyEnsurePopups()
        if (confirmDialog.opened || confirmDialog.visible)
            return false
        if (kyPage !== "home")
            kyGoBack()
        return true
    }

    // Closing, quitting and the connection.

    function kyConfirm(action, title, message) {
        kyEnsurePopups()
        confirmDialog.action = action
        confirmDialog.titleText = title
        confirmDialog.messageText = message
        confirmDialog.open()
    }

    function kyRequestClose() {
        if (kyCloseToTray)
            PageController.closeWindow()
        else
            kyConfirm("quit", kyUiCopy("断开连接并退出？", "斷開連線並退出？", "Disconnect and exit?"),
                      kyUiCopy("这将断开 VPN 并退出 KYVPN。", "這將斷開 VPN 並退出 KYVPN。",
                               "This disconnects the VPN and exits KYVPN."))
    }

    function kyConfirmAccepted(action) {
        if (action === "quit" || action === "logout")
            kyAccount.kyStop(action)
        else if (action === "release")
            kyAccount.kyDeviceFlow.kyBeginDeviceRelease()
        else if (action === "delete-account")
            kyAccount.kyDeletionFlow.kyBeginDeletion()
    }

    // Password fields go back to hidden when the window loses activation or
    // the page changes.
    function kyHidePasswords() {
        kyPasswordHideSerial += 1
    }

    onKyPageChanged: {
        kyHidePasswords()
        // A signed-in open of the web site belongs to the page it was asked on.
        if (kyPage !== "settings")
            kyPlans.kyCancelWebsiteOpen()
    }
    onKyLanguageChanged: kyPlans.kyCancelWebsiteOpen()
    onActiveChanged: if (!active) kyHidePasswords()

    function kyConnectButtonActivated() {
        kyAccount.kyConnectFlow.kyMainButtonActivated()
    }

    function kyShowError(text) {
        kyEnsurePopups()
        kyError = kyErrorDisplayText(text)
        errorPopup.open()
    }

    function kyShowNotification(text) {
        kyEnsurePopups()
        notificationPopup.text = kyTr(text)
        notificationPopup.open()
        notificationTimer.restart()
    }

    function kyShowBusy(visible) {
        kyBusy = visible
        PageController.disableControls(visible)
    }

    // closedFunction runs when the drawer closes without an answer (or a
    // new question replaces this one).
    function showQuestionDrawer(headerText, descriptionText, yesText, noText, yesFunction, noFunction,
                                closedFunction) {
        kyEnsurePopups()
        const replaced = questionDrawer.closedFunction
        questionDrawer.closedFunction = function() {}
        replaced()
        questionDrawer.headerText = kyTr(headerText)
        questionDrawer.descriptionText = kyTr(descriptionText)
        questionDrawer.yesText = kyTr(yesText)
        questionDrawer.noText = kyTr(noText)
        questionDrawer.yesFunction = function() {
            questionDrawer.closedFunction = function() {}
            questionDrawer.close()
            if (yesFunction)
                yesFunction()
        }
        questionDrawer.noFunction = function() {
            questionDrawer.closedFunction = function() {}
            questionDrawer.close()
            if (noFunction)
                noFunction()
        }
        questionDrawer.closedFunction = closedFunction ? closedFunction : function() {}
        questionDrawer.open()
    }

    function showUnsupportedConnectDrawer() {
        kyEnsurePopups()
        unsupportedDrawer.open()
    }

    // The captcha of a pending backend request: a new one replaces what the
    // dialog shows; an answer waits behind the busy indicator.
    function kyShowCaptcha(captchaId, imageBase64, hint) {
        kyEnsurePopups()
        if (captchaDialog.visible)
            kyShowBusy(false)
        captchaDialog.captchaId = String(captchaId)
        captchaDialog.imageBase64 = String(imageBase64)
        captchaDialog.hint = String(hint)
        captchaDialog.answer = ""
        captchaDialog.open()
    }

    function kyCaptchaAnswer(text) {
        return String(text).replace(/\s/g, "").replace(/[^0-9]/g, "").substring(0, 6)
    }

    function kySubmitCaptcha() {
        kyEnsurePopups()
        const solution = kyCaptchaAnswer(captchaDialog.answer)
        if (solution.length === 0)
            return
        const captchaId = captchaDialog.captchaId
        kyShowBusy(true)
        Qt.callLater(function() { SubscriptionUiController.onCaptchaSolved(captchaId, solution) })
    }

    function kyDismissCaptcha() {
        kyEnsurePopups()
        kyShowBusy(false)
        captchaDialog.close()
    }

    // A dialog over the surface: the checkout's browser would cover it.
    readonly property bool kyDialogOpen: (shellPopups.item ? shellPopups.item.anyOpen : false)
                                         || kyAccount.kyUpdateFlow.kyDialogOpen

    function kyPaymentErrorText() {
        return KyInformation.copy("paymentError", kyLanguage)
    }

    function kyRemoveUnsupportedServer() {
        if (ConnectionController.isConnected) {
            kyShowError(kyUiCopy("连接进行中，无法删除服务器", "連線進行中，無法刪除伺服器",
                                 "Cannot remove server during active connection"))
            return
        }
        const serverId = ServersUiController.defaultServerId
        if (typeof InstallController.removeServer === "function")
            InstallController.removeServer(serverId)
        else
            ServersUiController.removeServer(serverId)
        if (unsupportedDrawer)
            unsupportedDrawer.close()
    }

    function kyFlagSource(code) {
        const name = kyTr(code).toLowerCase()
        return /^[a-z]{2}$/.test(name) ? "qrc:/countriesFlags/" + name + ".png" : ""
    }

    // The name filter takes the text literally.
    function kyLiteralPattern(text) {
        return kyTr(text).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")
    }

    // The account script: the backend client and the account flows. The
    // controllers a test window may lack are handed over only when published.
    KyAccount {
        id: kyAccount
        objectName: "kyAccount"
        shell: root
        clock: KyClock {
            bootSource: ConnectionController
        }
        connection: ConnectionController
        imports: typeof ImportController !== "undefined" ? ImportController : null
        servers: ServersUiController
        settings: SettingsController
        ipSplitTunneling: typeof IpSplitTunnelingController !== "undefined" ? IpSplitTunnelingController : null
        appSplitTunneling: typeof AppSplitTunnelingController !== "undefined" ? AppSplitTunnelingController : null
        install: InstallController
        subscription: typeof SubscriptionUiController !== "undefined" ? SubscriptionUiController : null
        pages: PageController
        updates: typeof UpdateController !== "undefined" ? UpdateController : null
        apiOrigin: KyBackendOrigins.api
        websiteOrigin: KyBackendOrigins.website
        kySwitchFlow.plans: kyPlans
        kySwitchFlow.locations: kyLocations
        kyUpdateFlow.billingBusy: kyPlans.kyBillingBusy
    }

    // Where the signed-in account can connect.
    KyLocations {
        id: kyLocations
        objectName: "kyLocations"
        account: kyAccount
        plans: kyPlans
        onKyPlanPromptOpenChanged: {
            if (!kyPlanPromptOpen)
                return
            kyPlanPromptOpen = false
            root.showQuestionDrawer("暂无有效套餐", "订阅套餐后即可选择线路。", "查看套餐", "取消",
                                    function() { root.kyOpenPlanPage() })
        }
    }

    // Plans, prices and the web site of the signed-in account.
    KyPlans {
        id: kyPlans
        objectName: "kyPlans"
        account: kyAccount
        kyForeground: Qt.application.state === Qt.ApplicationActive
        onKyForegroundChanged: if (kyForeground) kyLoadAccount(false)
    }

    // Buying a plan in the window's embedded checkout.
    KyPurchase {
        id: kyPurchase
        objectName: "kyPurchase"
        account: kyAccount
        plans: kyPlans
        checkoutHost: checkoutPage.hostItem
        kyWindowVisible: root.visible
        kyForeground: Qt.application.state === Qt.ApplicationActive
        onKyCheckoutStateRequested: (state) => checkoutPage.checkoutState = state
    }

    onClosing: (close) => {
        close.accepted = false
        kyRequestClose()
    }

    onFrameSwapped: {
        if (!kyPastFirstFrame)
            Qt.callLater(kyStartAfterFirstFrame)
        if (ConnectionController.kyUpdateStartupPending)
            ConnectionController.kyAcknowledgeUpdateStartup()
    }

    Component.onCompleted: {
        let preference = kyPreference("languagePreferenceV2", "system")
        if (kyLanguageCodes.indexOf(preference) < 0)
            preference = "system"
        kyLanguagePreference = preference
        kyLanguage = kyResolveLanguage(preference)
        kyServerCount = ServersModel.rowCount()
        kyMode = kyModeFromPreference(kyPreference("mode", "auto"))
        kyTrafficMode = kyTrafficModeFromPreference(kyPreference("trafficMode", "smart"))
        kyCloseToTray = kyTrayPreferenceAtStartup(kyPreference("trayPreferenceV39", ""),
                                                  kyPreference("closeToTray", ""))
        kyAccount.kyStart()
    }

    Connections {
        target: ServersModel
        function onModelReset() { root.kyServerCount = ServersModel.rowCount() }
        function onRowsInserted() { root.kyServerCount = ServersModel.rowCount() }
        function onRowsRemoved() { root.kyServerCount = ServersModel.rowCount() }
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            root.kyApplicationStateChanged(Qt.application.state)
        }
    }

    Connections {
        target: PageController

        function onRaiseMainWindow() {
            root.show()
            root.raise()
            root.requestActivate()
        }
        function onHideMainWindow() {
            root.hide()
        }
        function onShowErrorMessage(message) {
            // The error code form comes back as its banner text; signed in,
            // the connect road words its connection's errors itself.
            if (typeof message === "string" && !(root.kySignedIn && kyAccount.kyConnectFlow.kyWordsNativeError(message)))
                root.kyShowError(message)
        }
        function onShowNotificationMessage(message) {
            root.kyShowNotification(message)
        }
        function onShowBusyIndicator(visible) {
            root.kyShowBusy(visible)
        }
        function onShowPassphraseRequestDrawer() {
            root.kyEnsurePopups()
            passphraseDrawer.open()
        }
        // After a restore the surface starts again from home.
        function onGoToPageHome() {
            root.kyOpenPage("home")
        }
        function onGoToPageSettingsBackup() {
            PageController.goToPage(PageEnum.PageSettingsBackup)
        }
        function onUnsupportedConnectDrawerRequested() {
            root.showUnsupportedConnectDrawer()
        }
    }

    Connections {
        target: ConnectionController

        function onConnectionStateChanged() {
            if (!root.kyConnectionActive)
                ConnectionController.kyAllowConnection(false)
        }
        // The tray's entries belong to the account's connect road.
        function onConnectionErrorOccurred() {
            ConnectionController.kyAllowConnection(false)
        }
    }

    Connections {
        target: SettingsController
        ignoreUnknownSignals: true
        function onChangeSettingsFinished(message) {
            root.kyShowNotification(message)
        }
    }

    Connections {
        target: typeof SubscriptionUiController !== "undefined" ? SubscriptionUiController : null
        ignoreUnknownSignals: true
        function onCaptchaRequired(captchaId, captchaImageBase64, hint) {
            root.kyShowCaptcha(captchaId, captchaImageBase64, hint)
        }
        function onCaptchaFlowDismissRequested() {
            root.kyDismissCaptcha()
        }
        function onErrorOccurred() {
            if (captchaDialog && captchaDialog.visible)
                root.kyShowBusy(false)
        }
        function onSubscriptionExpiredOnServer() {
            root.kyEnsurePopups()
            subscriptionExpiredDrawer.open()
        }
        // The link is never opened from here: the payment error says so.
        function onRenewalLinkReceived() {
            root.kyShowError(root.kyPaymentErrorText())
        }
    }

    // The page interface beneath the surface: created hidden and without
    // input, never shown; its handlers restore backups (after asking here)
    // and report through the page controller. It needs the whole controller
    // set, and is made asynchronously once the first frame is out, so that
    // frame does not wait for it.
    readonly property bool kyPageStackAvailable: typeof ImportController !== "undefined"
    property bool kyPastFirstFrame: false

    Loader {
        id: pageStackLoader
        objectName: "pageStackLoader"
        width: root.width
        height: root.height
        visible: false
        enabled: false
        asynchronous: true
        active: root.kyPageStackAvailable && root.kyPastFirstFrame
        source: "Pages2/PageStart.qml"
        onLoaded: item.hostWindow = root
    }

    // The popups, drawers and dialogs of the shell. None is seen in the first
    // frame, so they are made after it, or when something needs one first:
    // every function that touches them calls kyEnsurePopups.
    readonly property var errorPopup: shellPopups.item ? shellPopups.item.popups.errorPopup : null
    readonly property var notificationPopup: shellPopups.item ? shellPopups.item.popups.notificationPopup : null
    readonly property var notificationTimer: shellPopups.item ? shellPopups.item.popups.notificationTimer : null
    readonly property var captchaDialog: shellPopups.item ? shellPopups.item.popups.captchaDialog : null
    readonly property var passphraseDrawer: shellPopups.item ? shellPopups.item.popups.passphraseDrawer : null
    readonly property var questionDrawer: shellPopups.item ? shellPopups.item.popups.questionDrawer : null
    readonly property var subscriptionExpiredDrawer: shellPopups.item ? shellPopups.item.popups.subscriptionExpiredDrawer : null
    readonly property var unsupportedDrawer: shellPopups.item ? shellPopups.item.popups.unsupportedDrawer : null
    readonly property var confirmDialog: shellPopups.item ? shellPopups.item.popups.confirmDialog : null

    function kyEnsurePopups() {
        shellPopups.active = true
    }

    function kyStartAfterFirstFrame() {
        kyEnsurePopups()
        kyPastFirstFrame = true
    }

    // A window that starts hidden shows no frame: what waits for it comes a
    // moment later.
    Timer {
        interval: 1000
        running: !root.kyPastFirstFrame
        onTriggered: root.kyStartAfterFirstFrame()
    }

    // The update dialog, while the update flow has it open.
    Loader {
        anchors.fill: parent
        active: kyAccount.kyUpdateFlow.kyDialogOpen
        sourceComponent: Component {
            KyUpdateDialog { flow: kyAccount.kyUpdateFlow }
        }
    }

    Loader {
        id: shellPopups
        anchors.fill: parent
        active: false
        sourceComponent: Component {
            Item {
                readonly property var popups: ({
                    errorPopup: errorPopup,
                    notificationPopup: notificationPopup,
                    notificationTimer: notificationTimer,
                    captchaDialog: captchaDialog,
                    passphraseDrawer: passphraseDrawer,
                    questionDrawer: questionDrawer,
                    subscriptionExpiredDrawer: subscriptionExpiredDrawer,
                    unsupportedDrawer: unsupportedDrawer,
                    confirmDialog: confirmDialog
                })
                readonly property bool anyOpen: errorPopup.visible || captchaDialog.visible || confirmDialog.visible
                                                || passphraseDrawer.visible || questionDrawer.visible
                                                || subscriptionExpiredDrawer.visible || unsupportedDrawer.visible
                                                || (fileDialogLoader.item ? fileDialogLoader.item.dialogVisible : false)

                Popup {
                    id: errorPopup
                    objectName: "errorPopup"
                    x: 18
                    y: 48
                    width: root.width - 36
                    padding: 12
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Rectangle {
                        radius: 12
                        color: "#FDECEA"
                        border.color: "#F3B8B2"
                    }
                    contentItem: RowLayout {
                        KyText {
                            objectName: "errorPopupText"
                            Layout.fillWidth: true
                            text: root.kyError
                            color: root.kyDanger
                            maximumLineCount: 6
                            elide: Text.ElideRight
                        }
                        AbstractButton {
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 28
                            Accessible.name: root.kyTr("关闭")
                            contentItem: Text {
                                text: "\u2715"
                                textFormat: Text.PlainText
                                color: root.kyDanger
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            onClicked: errorPopup.close()
                        }
                    }
                }

                Popup {
                    id: notificationPopup
                    objectName: "notificationPopup"
                    property string text: ""
                    x: 18
                    y: root.height - height - 24
                    width: root.width - 36
                    padding: 12
                    closePolicy: Popup.NoAutoClose
                    background: Rectangle {
                        radius: 12
                        color: "#E4F4EE"
                        border.color: "#A9D8C6"
                    }
                    contentItem: KyText {
                        objectName: "notificationText"
                        text: notificationPopup.text
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }
                }

                Timer {
                    id: notificationTimer
                    interval: root.kyNotificationMs
                    onTriggered: notificationPopup.close()
                }

                KyDialog {
                    id: captchaDialog
                    objectName: "captchaDialog"
                    property string captchaId: ""
                    property string imageBase64: ""
                    property string hint: ""
                    property alias answer: captchaField.text
                    closePolicy: Popup.CloseOnEscape
                    header: RowLayout {
                        KyText {
                            Layout.fillWidth: true
                            padding: 18
                            bottomPadding: 0
                            text: root.kyTr("请输入图中的数字")
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                        }
                        AbstractButton {
                            objectName: "captchaClose"
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            Layout.rightMargin: 10
                            Layout.topMargin: 10
                            Accessible.name: root.kyTr("关闭")
                            contentItem: Text {
                                text: "\u2715"
                                textFormat: Text.PlainText
                                color: root.kyMuted
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                            // Only closes: the pending request waits for the next captcha.
                            onClicked: captchaDialog.close()
                        }
                    }
                    contentItem: ColumnLayout {
                        spacing: 10
                        Image {
                            objectName: "captchaImage"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 220
                            Layout.preferredHeight: 80
                            fillMode: Image.PreserveAspectFit
                            cache: false
                            // Only the picture the backend sent, read as PNG data.
                            source: /^[A-Za-z0-9+\/=\s]+$/.test(captchaDialog.imageBase64)
                                    ? "data:image/png;base64," + captchaDialog.imageBase64.replace(/\s/g, "") : ""
                        }
                        KyText {
                            objectName: "captchaHint"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: captchaDialog.hint
                            color: root.kyMuted
                            horizontalAlignment: Text.AlignHCenter
                        }
                        KyField {
                            id: captchaField
                            objectName: "captchaField"
                            Layout.fillWidth: true
                            maximumLength: 6
                            inputMethodHints: Qt.ImhDigitsOnly
                            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                            placeholderText: root.kyTr("验证码")
                            onAccepted: root.kySubmitCaptcha()
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            KyButton {
                                objectName: "captchaRefresh"
                                Layout.fillWidth: true
                                text: "换一张"
                                onActivated: SubscriptionUiController.onRefreshCaptchaRequested()
                            }
                            KyButton {
                                objectName: "captchaSubmit"
                                Layout.fillWidth: true
                                primary: true
                                actionEnabled: root.kyCaptchaAnswer(captchaField.text).length > 0
                                visuallyUnavailable: !actionEnabled
                                text: "确定"
                                onActivated: root.kySubmitCaptcha()
                            }
                        }
                    }
                    onOpened: captchaField.forceActiveFocus()
                }

                Drawer {
                    id: passphraseDrawer
                    objectName: "passphraseDrawer"
                    property bool saved: false
                    edge: Qt.BottomEdge
                    width: root.width
                    height: root.height * 0.35
                    onAboutToShow: {
                        saved = false
                        passphraseField.text = ""
                        root.kyBusy = false
                    }
                    onClosed: {
                        if (!saved)
                            PageController.passphraseRequestDrawerClosed("")
                    }
                    background: Rectangle {
                        color: "#FFFFFF"
                        radius: 18
                    }
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 18
                        spacing: 10
                        KyText {
                            Layout.fillWidth: true
                            text: root.kyTr("请输入私钥密码")
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        KyPasswordField {
                            id: passphraseField
                            objectName: "passphraseField"
                            Layout.fillWidth: true
                        }
                        KyButton {
                            objectName: "passphraseSave"
                            Layout.fillWidth: true
                            primary: true
                            text: "保存"
                            onActivated: {
                                passphraseDrawer.saved = true
                                PageController.passphraseRequestDrawerClosed(passphraseField.text)
                                passphraseDrawer.close()
                            }
                        }
                    }
                }

                KyQuestionDrawer {
                    id: questionDrawer
                    objectName: "questionDrawer"
                    property var yesFunction: function() {}
                    property var noFunction: function() {}
                    property var closedFunction: function() {}
                    onYesActivated: yesFunction()
                    onNoActivated: noFunction()
                    onClosed: {
                        const closed = closedFunction
                        closedFunction = function() {}
                        closed()
                    }
                }

                KyQuestionDrawer {
                    id: subscriptionExpiredDrawer
                    objectName: "subscriptionExpiredDrawer"
                    headerText: root.kyTr("订阅已到期")
                    descriptionText: root.kyTr("此服务器的订阅已到期，续订后即可继续连接。")
                    yesText: "查看套餐"
                    yesObjectName: "subscriptionRenew"
                    noText: "关闭"
                    onYesActivated: {
                        close()
                        root.kyOpenPlanPage()
                    }
                    onNoActivated: close()
                }

                KyQuestionDrawer {
                    id: unsupportedDrawer
                    objectName: "unsupportedDrawer"
                    headerText: root.kyTr("此服务器的配置格式已不再支持")
                    descriptionText: root.kyTr("请删除此服务器，然后重新导入新的配置。")
                    yesText: "删除服务器"
                    yesObjectName: "unsupportedRemove"
                    noText: "取消"
                    onYesActivated: root.kyRemoveUnsupportedServer()
                    onNoActivated: close()
                }

                KyDialog {
                    id: confirmDialog
                    objectName: "confirmDialog"
                    property string action: ""
                    property string titleText: ""
                    property string messageText: ""
                    title: ""
                    header: KyText {
                        padding: 18
                        bottomPadding: 0
                        text: confirmDialog.titleText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                    contentItem: KyText {
                        text: confirmDialog.messageText
                        color: root.kyMuted
                    }
                    footer: RowLayout {
                        spacing: 10
                        KyButton {
                            Layout.fillWidth: true
                            Layout.margins: 12
                            text: "取消"
                            onActivated: confirmDialog.reject()
                        }
                        KyButton {
                            objectName: "confirmAccept"
                            Layout.fillWidth: true
                            Layout.margins: 12
                            primary: true
                            text: "确定"
                            onActivated: confirmDialog.accept()
                        }
                    }
                    onAccepted: root.kyConfirmAccepted(action)
                }

                // Its own file: the dialogs module loads only with it.
                Loader {
                    id: fileDialogLoader
                    source: "Components/KyFileDialog.qml"
                }
            }
        }
    }

    // The surface.

    Item {
        id: surfaceRoot
        anchors.fill: parent
        focus: true
        LayoutMirroring.enabled: root.kyMirrored
        LayoutMirroring.childrenInherit: true
        Keys.onPressed: (event) => {
            if (root.kyHandleWindowKey(event.key))
                event.accepted = true
        }

        Rectangle {
            id: backdrop
            anchors.fill: parent
            color: root.kySurfaceColour
            border.color: root.kyLine
            radius: root.kyRadius
        }

        KyWindowChrome {
            id: chrome
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            targetWindow: root
            ink: root.kyInk
            minimizeLabel: root.kyTr("最小化")
            closeLabel: root.kyTr("关闭")
        }

        Control {
            id: surface
            anchors.top: chrome.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            leftPadding: 18
            rightPadding: 18
            topPadding: 12
            bottomPadding: 18
            enabled: !root.kyBusy
            font.family: root.kyFontFamily
            font.pixelSize: 14

            contentItem: ColumnLayout {
                spacing: 10

                RowLayout {
                    id: header
                    Layout.fillWidth: true
                    implicitHeight: 44
                    spacing: 8

                    KyBrandWordmark {
                        ink: root.kyInk
                        accent: root.kyAccent
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    AbstractButton {
                        objectName: "headerLanguage"
                        visible: root.kyPage !== "checkout"
                        implicitHeight: 36
                        implicitWidth: languageLabel.implicitWidth + 12
                        contentItem: Text {
                            id: languageLabel
                            text: root.kyLanguageNames[Math.max(0, root.kyLanguageCodes.indexOf(root.kyLanguagePreference))]
                                  + "  \u203A"
                            textFormat: Text.PlainText
                            font.family: root.kyFontFamily
                            font.pixelSize: 13
                            color: root.kyMuted
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: root.kyOpenLanguagePage()
                    }
                    KyButton {
                        objectName: "headerButton"
                        implicitWidth: 88
                        implicitHeight: 36
                        text: root.kyPage === "home" ? "设置" : "\u2039 返回"
                        onActivated: root.kyHeaderButtonActivated()
                    }
                }

                Flickable {
                    id: pageFlick
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.kyPage !== "checkout"
                    contentHeight: pageColumn.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: KyScrollBar {}

                    Column {
                        id: pageColumn
                        width: pageFlick.width
                        spacing: 10

                        // Home while signed out: the sign-in form.
                        KySignInForm {
                            objectName: "signInForm"
                            width: parent.width
                            visible: root.kyPage === "home" && !root.kySignedIn
                            account: kyAccount
                        }

                        // Home: the plan, the connect button and the location once
                        // signed in; the status lines in either case.
                        Column {
                            id: homePage
                            objectName: "homePage"
                            width: parent.width
                            spacing: 10
                            visible: root.kyPage === "home"

                            KyConnectionIndicator {
                                objectName: "homeConnectButton"
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: root.kySignedIn
                                connected: ConnectionController.isConnected
                                busy: ConnectionController.isConnectionInProgress || kyAccount.kyPhase !== "idle"
                                interactive: !root.kyBusy
                                motionEnabled: root.visible
                                accent: root.kyAccent
                                label: root.kyTr(kyAccount.kyConnectFlow.kyMainButtonLabel)
                                onClicked: root.kyConnectButtonActivated()
                            }
                            KyText {
                                objectName: "homeStateText"
                                width: parent.width
                                visible: root.kySignedIn
                                horizontalAlignment: Text.AlignHCenter
                                text: root.kyTr(kyAccount.kyMessage.length > 0 ? kyAccount.kyMessage : "未连接")
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                            }
                            KyText {
                                objectName: "homeErrorLine"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                visible: text.length > 0
                                text: root.kyTr(root.kyError)
                                color: root.kyDanger
                                maximumLineCount: 4
                                elide: Text.ElideRight
                            }
                            KyButton {
                                objectName: "homeRetryStop"
                                width: parent.width
                                visible: kyAccount.kyDisconnectRetryReady
                                text: "重试断开"
                                onActivated: kyAccount.kyRetryStop()
                            }
                            KyText {
                                objectName: "homeNoticeLine"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                visible: text.length > 0
                                text: root.kyTr(root.kyNotice)
                                color: root.kyAccent
                            }
                            KyPlanEntry {
                                objectName: "homePlanEntry"
                                width: parent.width
                                visible: root.kySignedIn
                                text: "我的套餐"
                                detail: root.kyPlanSummary
                                attention: root.kyPlanNeedsRenewal
                                onActivated: root.kyOpenPlanPage()
                            }
                            KyMenuChoice {
                                objectName: "homeLocation"
                                width: parent.width
                                visible: root.kySignedIn
                                text: "线路"
                                description: kyLocations.kyHomeCountryLabel()
                                onClicked: kyLocations.kyRequestNodePicker()
                            }
                            KyHomeModeSelector {
                                objectName: "homeTrafficMode"
                                width: parent.width
                                visible: root.kySignedIn
                                current: root.kyTrafficMode
                                busy: root.kyModesLocked
                                onChosen: (value) => root.kyChooseTrafficMode(value)
                            }
                            KyHomeProtocolSelector {
                                objectName: "homeProtocolMode"
                                width: parent.width
                                visible: root.kySignedIn
                                current: root.kyMode
                                busy: root.kyModesLocked
                                onChosen: (value) => root.kyChooseProtocolMode(value)
                            }
                            KyHomeUsageEntries {
                                width: parent.width
                                visible: root.kySignedIn
                                account: kyAccount
                            }
                        }

                        // Settings: what the shell itself offers.
                        Loader {
                            width: parent.width
                            // Created when shown: the first frame needs only the home page.
                            active: root.kyPage === "settings"
                            visible: active
                            sourceComponent: Component {
                                Column {
                                    objectName: "settingsPage"
                                    width: parent.width
                                    spacing: 10

                                    KyStatusLines {
                                        width: parent.width
                                    }
                                    KyAccountBlock {
                                        width: parent.width
                                        account: kyAccount
                                    }
                                    RowLayout {
                                        width: parent.width
                                        KyText {
                                            Layout.fillWidth: true
                                            text: root.kyTr("关闭窗口时最小化到托盘")
                                        }
                                        KySwitch {
                                            objectName: "settingsTraySwitch"
                                            checked: root.kyCloseToTray
                                            onToggled: {
                                                root.kySetTrayRun(checked)
                                                checked = Qt.binding(function() { return root.kyCloseToTray })
                                            }
                                        }
                                    }
                                    KyText {
                                        width: parent.width
                                        text: root.kyTr("连接模式")
                                        color: root.kyMuted
                                        font.pixelSize: 12
                                    }
                                    KyHomeModeSelector {
                                        objectName: "settingsTrafficMode"
                                        width: parent.width
                                        current: root.kyTrafficMode
                                        busy: root.kyModesLocked
                                        onChosen: (value) => root.kyChooseTrafficMode(value)
                                    }
                                    KyHomeProtocolSelector {
                                        objectName: "settingsProtocolMode"
                                        width: parent.width
                                        current: root.kyMode
                                        busy: root.kyModesLocked
                                        onChosen: (value) => root.kyChooseProtocolMode(value)
                                    }
                                    KyMenuChoice {
                                        width: parent.width
                                        text: "语言"
                                        description: root.kyLanguageNames[Math.max(0, root.kyLanguageCodes.indexOf(root.kyLanguagePreference))]
                                        onClicked: root.kyOpenLanguagePage()
                                    }
                                    KyMenuChoice {
                                        objectName: "settingsHelp"
                                        width: parent.width
                                        text: "帮助与反馈"
                                        onClicked: {
                                            root.kyHelpReturnPage = "settings"
                                            root.kyOpenPage("help")
                                        }
                                    }
                                    Repeater {
                                        model: [["privacy/", "隐私政策"], ["terms/", "服务条款"],
                                                ["features/", "产品功能"], ["licenses/", "第三方声明"]]
                                        KyMenuChoice {
                                            required property var modelData
                                            objectName: "settingsLegal_" + modelData[0]
                                            width: parent.width
                                            text: modelData[1]
                                            onClicked: root.kyOpenWebsitePage(modelData[0])
                                        }
                                    }
                                    KyMenuChoice {
                                        objectName: "settingsWebsite"
                                        width: parent.width
                                        text: "访问官网"
                                        onClicked: kyPlans.kyOpenOfficialWebsite()
                                    }
                                    KyMenuChoice {
                                        objectName: "settingsQuit"
                                        width: parent.width
                                        text: "退出 KYVPN"
                                        onClicked: root.kyConfirm("quit", root.kyUiCopy("断开连接并退出？", "斷開連線並退出？",
                                                                                        "Disconnect and exit?"),
                                                                  root.kyUiCopy("这将断开 VPN 并退出 KYVPN。",
                                                                                "這將斷開 VPN 並退出 KYVPN。",
                                                                                "This disconnects the VPN and exits KYVPN."))
                                    }
                                    KyUpdateSection {
                                        width: parent.width
                                        flow: kyAccount.kyUpdateFlow
                                    }
                                    KyText {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        color: root.kyMuted
                                        font.pixelSize: 12
                                        text: "KYVPN \u00B7 " + (typeof SettingsController.getAppVersion === "function"
                                                                 ? SettingsController.getAppVersion() : "")
                                    }
                                }
                            }
                        }

                        // The account's own pages.
                        Loader {
                            width: parent.width
                            active: root.kyPage === "routes" && root.kySignedIn
                            visible: active
                            sourceComponent: Component {
                                KyRoutesPage { locations: kyLocations }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "plan" && root.kySignedIn
                            visible: active
                            sourceComponent: Component {
                                KyPlanPage { plans: kyPlans; purchase: kyPurchase }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "recovery"
                            visible: active
                            sourceComponent: Component {
                                KyRecoveryPage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "email"
                            visible: active
                            sourceComponent: Component {
                                KyEmailBindingPage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "devices"
                            visible: active
                            sourceComponent: Component {
                                KyDevicesPage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "deletion"
                            visible: active
                            sourceComponent: Component {
                                KyDeletionPage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "usage" && root.kySignedIn
                            visible: active
                            sourceComponent: Component {
                                KyUsagePage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "details" && root.kySignedIn
                            visible: active
                            sourceComponent: Component {
                                KyDetailsPage { account: kyAccount; locations: kyLocations }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "password"
                            visible: active
                            sourceComponent: Component {
                                KyPasswordPage { account: kyAccount }
                            }
                        }
                        Loader {
                            width: parent.width
                            active: root.kyPage === "help"
                            visible: active
                            sourceComponent: Component {
                                Column {
                                    objectName: "helpPage"
                                    spacing: 10
                                    KyStatusLines {
                                        width: parent.width
                                    }
                                    KyFeedbackBlock {
                                        width: parent.width
                                        account: kyAccount
                                    }
                                    KyDiagnosticsBlock {
                                        width: parent.width
                                        account: kyAccount
                                    }
                                }
                            }
                        }

                        Loader {
                            width: parent.width
                            active: root.kyPage === "information"
                            visible: active
                            sourceComponent: Component {
                                KyInformationPage {
                                    name: root.kyInformationPage
                                    reader: ConnectionController
                                }
                            }
                        }

                        // Language: one row per preference.
                        Loader {
                            width: parent.width
                            // Created when shown: the first frame needs only the home page.
                            active: root.kyPage === "language"
                            visible: active
                            sourceComponent: Component {
                                Column {
                                    objectName: "languagePage"
                                    width: parent.width
                                    spacing: 2
                                    // Language names read in their own direction.
                                    LayoutMirroring.enabled: false

                                    KyText {
                                        width: parent.width
                                        visible: root.kyError.length > 0
                                        text: root.kyError
                                        color: root.kyDanger
                                    }
                                    Repeater {
                                        model: root.kyLanguageCodes
                                        KyChoice {
                                            required property int index
                                            required property string modelData
                                            width: parent.width
                                            text: root.kyLanguageNames[index]
                                            selected: root.kyLanguagePreference === modelData
                                            onClicked: root.kyChooseLanguage(modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // The checkout fills the content area itself, outside the
                // scrolling column.
                KyCheckoutPage {
                    id: checkoutPage
                    objectName: "checkoutPage"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    shown: root.kyPage === "checkout"
                    dialogOpen: root.kyDialogOpen
                    checkouts: ConnectionController
                    surfaceColour: root.kySurfaceColour
                    errorText: root.kyPaymentErrorText()
                    blockedText: KyInformation.copy("paymentBlocked", root.kyLanguage)
                    retryLabel: KyInformation.paymentRetryLabel(root.kyLanguage)
                    onClosed: root.kyOpenPage("plan")
                    onRetryRequested: kyPurchase.kyRetryInlineCheckout()
                }
            }
        }

        // Resize handles: edges 4 px thick, corners 18 by 18.
        Repeater {
            model: [
                { edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
                { edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
                { edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
                { edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
                { edges: Qt.TopEdge | Qt.LeftEdge, cursor: Qt.SizeFDiagCursor },
                { edges: Qt.TopEdge | Qt.RightEdge, cursor: Qt.SizeBDiagCursor },
                { edges: Qt.BottomEdge | Qt.LeftEdge, cursor: Qt.SizeBDiagCursor },
                { edges: Qt.BottomEdge | Qt.RightEdge, cursor: Qt.SizeFDiagCursor }
            ]

            MouseArea {
                required property var modelData

                readonly property bool atLeft: (modelData.edges & Qt.LeftEdge) !== 0
                readonly property bool atRight: (modelData.edges & Qt.RightEdge) !== 0
                readonly property bool atTop: (modelData.edges & Qt.TopEdge) !== 0
                readonly property bool atBottom: (modelData.edges & Qt.BottomEdge) !== 0
                readonly property bool corner: (atLeft || atRight) && (atTop || atBottom)

                // The handles follow the window's edges, not the reading direction.
                LayoutMirroring.enabled: false
                objectName: "resizeHandle"
                width: corner ? 18 : ((atLeft || atRight) ? 4 : surfaceRoot.width - 36)
                height: corner ? 18 : ((atTop || atBottom) ? 4 : surfaceRoot.height - 36)
                x: atLeft ? 0 : (atRight ? surfaceRoot.width - width : 18)
                y: atTop ? 0 : (atBottom ? surfaceRoot.height - height : 18)
                cursorShape: modelData.cursor
                acceptedButtons: Qt.LeftButton
                onPressed: root.startSystemResize(modelData.edges)
            }
        }

        // The busy indicator over the surface.
        Rectangle {
            anchors.fill: parent
            visible: root.kyBusy
            color: "#66F4F7F5"
            radius: root.kyRadius
            BusyIndicator {
                objectName: "busyIndicator"
                anchors.centerIn: parent
                running: root.kyBusy
            }
            MouseArea {
                anchors.fill: parent
            }
        }
    }
}
