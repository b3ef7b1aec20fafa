import QtQuick
import "qrc:/ui/qml/lib/KyText.js" as KyText
import "qrc:/ui/qml/lib/KyLocales.js" as KyLocales

// What the account script's tests share: the mock controllers, the manual
// clock, the window as the script sees it, and helpers that make an account,
// read the stub's log and run calls to their end. A test file's root is one
// of these; its test cases reach "mocks" and "shell" by name.
Item {
    id: harness

    // The names the test files use.
    property alias mocks: mocksObject
    property alias shell: shellObject

    AccountMocks {
        id: mocksObject
    }

    Component {
        id: clockComponent
        ManualClock {}
    }

    // The window as the account script sees it.
    QtObject {
        id: shellObject
        property string kyLanguage: "zh"
        property string kyPage: "home"
        property string kyError: ""
        property string kyNotice: ""
        property string kyMode: "auto"
        property string kyPlanSummary: ""
        property string kyTrafficMode: "smart"
        property int hides: 0
        property var confirmations: []
        // The window's own state the update reminder reads.
        property bool visible: true
        property bool active: true
        property bool kyDialogOpen: false
        property bool kyBusy: false
        // Whether the window has shown its first frame.
        property bool kyFirstFrameShown: true
        function kyTr(text) { return KyText.tr(text, kyLanguage) }
        function kyUiCopy(zh, zhHant, en) { return KyText.uiCopy(zh, zhHant, en, kyLanguage) }
        function kySave(key, value) { return mocksObject.connection.kyStorePreference(key, String(value)) }
        function kyHidePasswords() { hides += 1 }
        function kyConfirm(action, title, text) { confirmations.push([action, title, text]) }
        function kyVipPlanName(months) { return KyLocales.vipPlan(months, kyLanguage) }
        function reset() {
            kyPage = "home"
            kyError = ""
            kyNotice = ""
            kyMode = "auto"
            kyTrafficMode = "smart"
            kyPlanSummary = ""
            hides = 0
            confirmations = []
            visible = true
            active = true
            kyDialogOpen = false
            kyBusy = false
            kyFirstFrameShown = true
        }
    }

    readonly property var accountComponent: Qt.createComponent("qrc:/ui/qml/KyAccount.qml")

    function makeAccount(testCase, properties) {
        const clock = testCase.createTemporaryObject(clockComponent, testCase)
        mocksObject.clock = clock
        const settings = { shell: shellObject, clock: clock, connection: mocksObject.connection, servers: mocksObject.servers,
                           settings: mocksObject.settings, pages: mocksObject.pages,
                           apiOrigin: BackendStubs.apiOrigin, websiteOrigin: BackendStubs.websiteOrigin }
        for (const key in properties)
            settings[key] = properties[key]
        testCase.compare(accountComponent.status, Component.Ready, accountComponent.errorString())
        const account = testCase.createTemporaryObject(accountComponent, testCase, settings)
        testCase.verify(account)
        return account
    }

    function requests(method, path) {
        return BackendStubs.requests("api").filter(function(request) {
            return !request.dropped && (method === undefined || (request.method === method && request.path === path))
        })
    }

    function bodyOf(method, path) {
        const list = requests(method, path)
        return list.length > 0 ? JSON.parse(list[list.length - 1].body) : null
    }

    function reply(object, status) {
        return [{ status: status === undefined ? 200 : status, body: JSON.stringify(object) }]
    }

    // Runs the account's calls to their end: answers arrive in their own
    // time; lost ones are sent again when the clock moves on.
    function settle(testCase, account) {
        for (let i = 0; i < 30; ++i) {
            testCase.tryVerify(function() {
                return account.kyRequests.every(function(r) { return r.done || r.resendAt > 0 })
            }, 15000, "a call was never answered")
            const waiting = account.kyRequests.some(function(r) { return !r.done })
            mocksObject.clock.advance(waiting ? 2000 : 0)
            if (account.kyRequests.every(function(r) { return r.done }))
                return
        }
        testCase.fail("the calls did not settle")
    }

    function requireStubs(testCase) {
        if (BackendStubs.unavailable.length === 0)
            return
        if (BackendStubs.required)
            testCase.fail("the backend stubs cannot start: " + BackendStubs.unavailable)
        testCase.skip("the backend stubs cannot start: " + BackendStubs.unavailable)
    }

    function prepare(testCase) {
        requireStubs(testCase)
        mocksObject.reset()
        BackendStubs.reset()
        shellObject.reset()
        mocksObject.connection.answers.kyReadSession = "{\"ok\":true}"
    }

    // A signed-in account, as after a sign-in with the given reply, with the
    // logs emptied; extra is whether the session is kept, or the account's
    // own properties.
    function signedIn(testCase, user, extra) {
        BackendStubs.script("api", "POST", "/api/login", reply({ token: "tok-1", user: user }))
        const properties = typeof extra === "object" && extra !== null ? extra : { kyKeepSession: extra === true }
        const account = makeAccount(testCase, properties)
        account.kyLoginInput = "someone@example.org"
        account.kyPasswordInput = "secret"
        account.kyLogin(false)
        settle(testCase, account)
        testCase.compare(account.kyToken, "tok-1")
        BackendStubs.reset()
        mocksObject.connection.calls = []
        mocksObject.servers.calls = []
        mocksObject.log = []
        shellObject.kyError = ""
        shellObject.kyNotice = ""
        return account
    }
}
