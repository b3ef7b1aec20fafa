import QtQuick
import QtQuick.Controls
import QtTest

// The window's checkout page: its host item is shown only with the page and
// without a dialog, takes focus by tab, shows the loading surface while a
// page loads, follows the checkout's signals only while shown, and a closed
// checkout, leaving the page or reopening after an error end on the plans.
TestCase {
    id: testCase
    name: "CheckoutPage"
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
        tryVerify(function() { return window.visible })
        // The surface is made beside the first frame.
        tryVerify(function() { return window.kySurfaceReady })
        return window
    }

    function item(window, name) {
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function closeCalls() {
        return ConnectionController.calls.filter(function(call) { return call === "close checkout" }).length
    }

    function test_hostShownOnlyOnThePageWithoutDialog_data() {
        return [
            { tag: "home", page: "home", shown: false },
            { tag: "plan", page: "plan", shown: false },
            { tag: "checkout", page: "checkout", shown: true },
            { tag: "checkout, confirmation", page: "checkout", dialog: "confirm", shown: false },
            { tag: "checkout, error", page: "checkout", dialog: "error", shown: false },
            { tag: "checkout, question", page: "checkout", dialog: "question", shown: false }
        ]
    }

    function test_hostShownOnlyOnThePageWithoutDialog(row) {
        const window = makeWindow()
        window.kyOpenPage(row.page)
        if (row.dialog === "confirm")
            window.kyConfirm("quit", "title", "message")
        else if (row.dialog === "error")
            window.kyShowError("broken")
        else if (row.dialog === "question")
            window.showQuestionDrawer("header", "description", "yes", "no")
        const host = item(window, "checkoutHost")
        tryCompare(host, "visible", row.shown)
        if (row.page === "checkout") {
            // The host item fills the content area below the header.
            const page = item(window, "checkoutPage")
            tryVerify(function() { return host.height > window.height / 2 }, 5000, "the host item fills the page")
            compare(host.width, page.width)
            compare(host.height, page.height)
            verify(!item(window, "homePage").visible)
        }
    }

    function test_dialogClosedShowsHostAgain() {
        const window = makeWindow()
        window.kyOpenPage("checkout")
        window.kyConfirm("quit", "title", "message")
        const host = item(window, "checkoutHost")
        tryCompare(host, "visible", false)
        findChild(window, "confirmDialog").reject()
        tryCompare(host, "visible", true)
    }

    function test_hostTakesFocusByTab() {
        const window = makeWindow()
        window.kyOpenPage("checkout")
        const host = item(window, "checkoutHost")
        verify(host.activeFocusOnTab)
        window.requestActivate()
        tryVerify(function() { return window.active })
        item(window, "headerButton").forceActiveFocus()
        let steps = 0
        while (!host.activeFocus && steps++ < 10)
            keyClick(Qt.Key_Tab)
        verify(host.activeFocus)
    }

    function test_loadingSurface_data() {
        return [
            { tag: "loading", state: "loading", surface: true, problem: false },
            { tag: "ready", state: "ready", surface: false, problem: false },
            { tag: "error", state: "error", surface: false, problem: true, retry: true },
            { tag: "blocked", state: "blocked", surface: false, problem: true, retry: false }
        ]
    }

    function test_loadingSurface(row) {
        const window = makeWindow()
        window.kyOpenPage("checkout")
        ConnectionController.kySecureCheckoutState(row.state)
        const page = item(window, "checkoutPage")
        compare(page.checkoutState, row.state)
        const surface = item(window, "checkoutLoadingSurface")
        compare(surface.visible, row.surface)
        compare(String(surface.color), "#f4f7f5")
        compare(item(window, "checkoutProblem").visible, row.problem)
        if (!row.problem)
            return
        const text = item(window, "checkoutProblemText").text
        compare(text, row.state === "error" ? "In-app payment could not be opened. Please try again."
                                            : "This verification method is not supported in the app. Go back and choose another one.")
        compare(item(window, "checkoutRetry").visible, row.retry)
    }

    function test_problemTextsFollowTheLanguage_data() {
        return [
            { tag: "zh", blocked: "应用内不支持此验证方式，请返回并选择其他方式。",
              error: "无法在应用内打开支付，请稍后重试。", retry: "重新打开支付" },
            { tag: "de",
              blocked: "Diese Verifizierungsmethode wird in der App nicht unterstützt. Bitte zurückgehen und eine andere wählen.",
              error: "Die Zahlung in der App konnte nicht geöffnet werden. Bitte erneut versuchen.",
              retry: "Zahlung erneut öffnen" },
            { tag: "ja", blocked: "この認証方法はアプリ内ではサポートされていません。戻って別の方法を選択してください。",
              error: "アプリ内で支払いを開けませんでした。もう一度お試しください。", retry: "支払いを再度開く" }
        ]
    }

    function test_problemTextsFollowTheLanguage(row) {
        const window = makeWindow()
        window.kyChooseLanguage(row.tag)
        window.kyOpenPage("checkout")
        ConnectionController.kySecureCheckoutState("blocked")
        compare(item(window, "checkoutProblemText").text, row.blocked)
        ConnectionController.kySecureCheckoutState("error")
        compare(item(window, "checkoutProblemText").text, row.error)
        compare(item(window, "checkoutRetry").text, row.retry)
    }

    function test_signalsOnlyWhileShown() {
        const window = makeWindow()
        const page = item(window, "checkoutPage")
        window.kyOpenPage("plan")
        ConnectionController.kySecureCheckoutState("ready")
        compare(page.checkoutState, "closed")
        window.kyOpenPage("checkout")
        ConnectionController.kySecureCheckoutState("loading")
        ConnectionController.kySecureCheckoutState("unknown")
        compare(page.checkoutState, "loading")
        ConnectionController.kySecureCheckoutState("ready")
        compare(page.checkoutState, "ready")
        // A checkout closing while another page shows moves nothing.
        window.kyOpenPage("settings")
        ConnectionController.kySecureCheckoutClosed()
        compare(page.checkoutState, "closed")
        compare(window.kyPage, "settings")
    }

    function test_closedReturnsToPlans() {
        const window = makeWindow()
        window.kyOpenPage("checkout")
        ConnectionController.kySecureCheckoutState("ready")
        ConnectionController.kySecureCheckoutClosed()
        compare(item(window, "checkoutPage").checkoutState, "closed")
        compare(window.kyPage, "plan")
    }

    function test_leavingThePageClosesTheCheckout_data() {
        return [
            { tag: "another page", leave: function(window) { window.kyOpenPage("home") }, page: "home" },
            { tag: "back", leave: function(window) { window.kyGoBack() }, page: "plan" },
            { tag: "escape", leave: function(window) { keyClick(Qt.Key_Escape) }, page: "plan" },
            { tag: "reopen", leave: function(window) {
                ConnectionController.kySecureCheckoutState("error")
                mouseClick(item(window, "checkoutRetry"))
            }, page: "plan" }
        ]
    }

    function test_leavingThePageClosesTheCheckout(row) {
        const window = makeWindow()
        window.requestActivate()
        tryVerify(function() { return window.active })
        window.kyOpenPage("checkout")
        compare(closeCalls(), 0)
        row.leave(window)
        compare(window.kyPage, row.page)
        verify(closeCalls() >= 1)
    }
}
