import QtQuick
import "../../account/support"
import "qrc:/ui/qml/lib/KyText.js" as KyText

// A signed-in account whose connect road runs against the stub and imports
// through the client's own import into its server list (`imports` and
// `servers`, given at creation): connect() starts an attempt, opened()
// follows when the road reaches openConnection, with the per-phase times of
// the attempt; `failure` says why an attempt ended otherwise.
QtObject {
    id: bench

    property string apiOrigin: ""
    property string websiteOrigin: ""
    property var imports: null
    property var servers: null
    property var account: null
    readonly property string failure: shell.kyError
    signal opened(var phases)

    property var clock: null
    property AccountMocks mocks: AccountMocks {}

    property QtObject shell: QtObject {
        property string kyLanguage: "en"
        property string kyPage: "home"
        property string kyError: ""
        property string kyNotice: ""
        property string kyMode: "auto"
        property string kyTrafficMode: "smart"
        function kyTr(text) { return KyText.tr(text, kyLanguage) }
        function kyUiCopy(zh, zhHant, en) { return en }
        function kySave(key, value) { return true }
        function kyHidePasswords() {}
    }

    function prepare() {
        mocks.connection.answers.openConnection = function() {
            const timing = Object.assign({}, account.kyConnectFlow.kyTiming.phases)
            timing.connecting = 0
            bench.opened(timing)
        }
        clock = Qt.createComponent("qrc:/ui/qml/KyClock.qml").createObject(bench)
        const component = Qt.createComponent("qrc:/ui/qml/KyAccount.qml")
        account = component.createObject(bench, {
            shell: shell, clock: clock, connection: mocks.connection, servers: servers,
            imports: imports, install: mocks.install, subscription: mocks.subscription,
            settings: mocks.settings, ipSplitTunneling: mocks.ipSplitTunneling,
            appSplitTunneling: mocks.appSplitTunneling, pages: mocks.pages, apiOrigin: apiOrigin,
            websiteOrigin: websiteOrigin, kyToken: "bench-token", kyDevice: "windows-bench", kyNode: "SG01",
            kyCountry: "SG"
        })
        return account !== null && imports !== null && servers !== null
    }

    // One connect from a settled, disconnected state; the mocks' logs are
    // emptied so they do not grow.
    function connect() {
        const all = [mocks.connection, mocks.settings, mocks.ipSplitTunneling, mocks.appSplitTunneling]
        for (let i = 0; i < all.length; ++i)
            all[i].calls = []
        mocks.log = []
        account.kyPhase = "idle"
        account.kyAttemptDeadline = 0
        account.kySwitchDeadline = 0
        account.kyPhaseDeadline = 0
        account.kyConnectFlow.kyConnect()
        return account.kyPhase === "checking"
    }
}
