import QtQuick
import "qrc:/ui/qml/lib/KyText.js" as KyText

// The account script as a test drives it: the mock controllers, the window
// as the script sees it, a manual clock per account, the API stub's log and
// a signed-in account to start from.
QtObject {
    id: harness

    property AccountMocks mocks: AccountMocks {}

    // The window as the account script sees it.
    property QtObject shell: QtObject {
        property string kyLanguage: "zh"
        property string kyPage: "home"
        property string kyError: ""
        property string kyNotice: ""
        property string kyMode: "auto"
        property string kyTrafficMode: "smart"
        property string kyPlanSummary: ""
        property var confirmations: []
        function kyTr(text) { return KyText.tr(text, kyLanguage) }
        function kyUiCopy(zh, zhHant, en) { return KyText.uiCopy(zh, zhHant, en, kyLanguage) }
        function kySave(key, value) { return harness.mocks.connection.kyStorePreference(key, String(value)) }
        function kyHidePasswords() {}
        function kyConfirm(action, title, text) { confirmations.push([action, title, text]) }
        function reset() {
            kyPage = "home"
            kyError = ""
            kyNotice = ""
            kyMode = "auto"
            kyTrafficMode = "smart"
            kyPlanSummary = ""
            confirmations = []
        }
    }

    property Component clockComponent: Component {
        ManualClock {}
    }

    readonly property var accountComponent: Qt.createComponent("qrc:/ui/qml/KyAccount.qml")

    function makeAccount(testCase, properties) {
        const clock = testCase.createTemporaryObject(clockComponent, testCase)
        mocks.clock = clock
        const settings = { shell: shell, clock: clock, connection: mocks.connection, servers: mocks.servers,
                           settings: mocks.settings, pages: mocks.pages,
                           apiOrigin: BackendStubs.apiOrigin, websiteOrigin: BackendStubs.websiteOrigin }
        for (const key in properties)
            settings[key] = properties[key]
        testCase.compare(accountComponent.status, Component.Ready, accountComponent.errorString())
        const account = testCase.createTemporaryObject(accountComponent, testCase, settings)
        testCase.verify(account)
        return account
    }

    // The calls the API stub received, optionally of one method and path
    // (the path without its query).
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
            mocks.clock.advance(waiting ? 2000 : 0)
            if (account.kyRequests.every(function(r) { return r.done }))
                return
        }
        testCase.fail("the calls did not settle")
    }

    function prepare(testCase) {
        if (BackendStubs.unavailable.length > 0) {
            if (BackendStubs.required)
                testCase.fail("the backend stubs cannot start: " + BackendStubs.unavailable)
            testCase.skip("the backend stubs cannot start: " + BackendStubs.unavailable)
        }
        mocks.reset()
        BackendStubs.reset()
        shell.reset()
        mocks.connection.answers.kyReadSession = "{\"ok\":true}"
    }

    // A signed-in account, as after a sign-in with the given reply, with the
    // logs emptied.
    function signedIn(testCase, user, properties) {
        BackendStubs.script("api", "POST", "/api/login", reply({ token: "tok-1", user: user }))
        const account = makeAccount(testCase, properties || {})
        account.kyLoginInput = "someone@example.org"
        account.kyPasswordInput = "secret"
        account.kyLogin(false)
        settle(testCase, account)
        testCase.compare(account.kyToken, "tok-1")
        BackendStubs.reset()
        mocks.connection.calls = []
        mocks.servers.calls = []
        mocks.log = []
        shell.kyError = ""
        shell.kyNotice = ""
        return account
    }
}
