import QtQuick
import QtQuick.Window
import PageEnum 1.0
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
    // Right-to-left languages mirror the whole window: the surface and the
    // popups, dialogs and drawers over it.
    LayoutMirroring.enabled: kyMirrored
    LayoutMirroring.childrenInherit: true

    readonly property int kyAvailableWidth: Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1280
    readonly property int kyAvailableHeight: Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 900
    readonly property int kyRadius: (visibility === Window.Maximized || visibility === Window.FullScreen) ? 0 : 24
    readonly property int kyPreferredHeight: Math.min(kyAvailableHeight - 24, Math.max(600, Math.min(840,
        kyPage === "checkout" ? 800
                              : (surfaceLoader.item ? surfaceLoader.item.kyContentHeight
                                                    : startSkeleton.kyContentHeight))))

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

    // A value inside a line of the window's words, in an isolate of its own.
    function kyIsolate(value) {
        return KyText.isolate(value)
    }

    // A line that reads in the window's direction even where it starts with
    // a value or has no letters at all (a lone chevron).
    function kyDirected(text) {
        return kyMirrored ? "\u200F" + text : text
    }

    // Numbers a text carries, in the language's digits.
    function kyDigits(text) {
        return KyLocales.localDigits(text, kyLanguage)
    }

    // Amounts of time, [[count, "days", "hours", "minutes" or "seconds"], ...].
    function kyTimeAmounts(amounts) {
        return KyLocales.unitAmounts(amounts, kyLanguage)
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

    // The tray and the texts made in C++ follow the window's language.
    function kyFollowLanguageInNativeTexts() {
        if (typeof LanguageUiController !== "undefined" && LanguageUiController)
            LanguageUiController.kyFollowWindowLanguage(kyLanguage)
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
        // Without a tray a hidden window could not be brought back: ask instead.
        if (kyCloseToTray && PageController.canHideToTray())
            PageController.closeWindow()
        else
            kyConfirm("quit", kyUiCopy("断开连接并退出？", "斷開連線並退出？", "Disconnect and exit?"),
                      kyUiCopy("这将断开 VPN 并退出 KYVPN。", "這將斷開 VPN 並退出 KYVPN。",
                               "This disconnects the VPN and exits KYVPN."))
    }

    function kyConfirmAccepted(action) {
        if (action === "quit" || action === "logout")
            kyAccount.kyUserStop(action)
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
    onKyLanguageChanged: {
        kyPlans.kyCancelWebsiteOpen()
        kyFollowLanguageInNativeTexts()
    }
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
        checkoutHost: surfaceLoader.item ? surfaceLoader.item.kyCheckoutPage.hostItem : null
        kyWindowVisible: root.visible
        kyForeground: Qt.application.state === Qt.ApplicationActive
    }

    onClosing: (close) => {
        close.accepted = false
        kyRequestClose()
    }

    onFrameSwapped: {
        if (!kyFirstFrameShown)
            kyFirstFrameShown = true
        // The popups and the page stack wait for the surface's first frame:
        // made earlier, they would hold the surface back.
        if (!kyPastFirstFrame && kySurfaceReady)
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
        kyFollowLanguageInNativeTexts()
        kyServerCount = ServersModel.rowCount()
        kyMode = kyModeFromPreference(kyPreference("mode", "auto"))
        kyTrafficMode = kyTrafficModeFromPreference(kyPreference("trafficMode", "smart"))
        kyCloseToTray = kyTrayPreferenceAtStartup(kyPreference("trayPreferenceV39", ""),
                                                  kyPreference("closeToTray", ""))
        kyAccount.kyStart()
        // The window is shown when its start returns: the surface is made
        // from the next turn on, beside the first frame.
        Qt.callLater(function() { root.kySurfaceWanted = true })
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
            if (typeof message !== "string")
                return
            if (root.kySignedIn)
                kyAccount.kyConnectFlow.kyOfferNativeBanner(message, root.kyShowError)
            else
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
    // The window has shown its first frame (or, starting hidden, the moment
    // for it has passed): what waits for the credential store starts then.
    property bool kyFirstFrameShown: false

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
        kyFirstFrameShown = true
        kyPastFirstFrame = true
    }

    // A window that starts hidden shows no frame: what waits for it comes a
    // moment later.
    Timer {
        interval: 1000
        running: !root.kyPastFirstFrame
        onTriggered: root.kyStartAfterFirstFrame()
    }

    Loader {
        id: shellPopups
        anchors.fill: parent
        active: false
        source: "Components/KyShellPopups.qml"
    }

    // The surface. The first frame shows the backdrop and the start
    // skeleton, plain Qt Quick items; the surface itself, with the controls
    // library, compiles and is made beside that frame and replaces the
    // skeleton once complete.
    readonly property bool kySurfaceReady: surfaceLoader.status === Loader.Ready
    property bool kySurfaceWanted: false

    Item {
        id: surfaceRoot
        anchors.fill: parent
        focus: true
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

        KyStartSkeleton {
            id: startSkeleton
            objectName: "startSkeleton"
            anchors.fill: parent
            visible: !root.kySurfaceReady
        }

        Loader {
            id: surfaceLoader
            objectName: "surfaceLoader"
            anchors.fill: parent
            // Shown once complete: the loader parents its item before the
            // item's parts are made.
            visible: root.kySurfaceReady
            asynchronous: true
            active: root.kySurfaceWanted
            source: "Components/KyShellSurface.qml"
        }
    }
}
