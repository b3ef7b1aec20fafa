import QtQuick
import "lib/KyLocationRules.js" as KyLocationRules

// Where the signed-in account can connect: the candidate servers of the
// current connection mode read as live routes (registering the device once
// when the backend does not know it), the list shown with the countries
// still to come, the chosen route and the home page's location label.
QtObject {
    id: locations

    // What the window hands over.
    property var account: null
    property var plans: null

    readonly property var shell: account ? account.shell : null
    readonly property var clock: account ? account.clock : null
    readonly property var connection: account ? account.connection : null

    // Live routes: name, country, city, status, udp.
    property var kyNodes: []
    property bool kyNodesBusy: false
    property string kyNodesError: ""
    property bool kyNodesLoaded: false
    property real kyNodesFetchedAt: 0
    property string kyNodesMode: ""
    property int kyNodesEpoch: 0
    // The device is known to the backend in this sign-in session.
    property bool kyDeviceRegistered: false
    property int kyDeviceRegisteredSession: -1
    // The route in use as the connection reports it: node, city, country.
    property var kyConnectedRoute: null
    // The list's entry of the route chosen last: the home page names its
    // place as the list did, also once the list is read again for another
    // mode (a choice over TCP changes the mode) and does not hold it yet.
    property var kyChosenEntry: null
    // The prompt that offers the plans to an account without any.
    property bool kyPlanPromptOpen: false

    readonly property string kyLanguage: shell ? String(shell.kyLanguage) : "en"
    readonly property string kyMode: shell && shell.kyMode !== undefined ? String(shell.kyMode) : "auto"
    readonly property string kyTrafficMode: shell && shell.kyTrafficMode !== undefined ? String(shell.kyTrafficMode)
                                                                                         : "smart"
    readonly property var kyRouteList: KyLocationRules.buildList(kyNodes, account ? account.kyFavorites : [],
                                                                 kyCountryLabel, kyNodeLocation)

    // The list belongs to the mode it was read for.
    onKyModeChanged: kyEmpty()
    onKyTrafficModeChanged: kyEmpty()

    property Connections kyAccountWatch: Connections {
        target: locations.account
        ignoreUnknownSignals: true
        function onKyAccountCleared() {
            locations.kyEmpty()
            locations.kyDeviceRegistered = false
            locations.kyConnectedRoute = null
            locations.kyChosenEntry = null
            locations.kyPlanPromptOpen = false
        }
    }

    function kyTr(text) {
        return account.kyTr(text)
    }

    function kyEmpty() {
        kyNodesEpoch += 1
        kyNodes = []
        kyNodesBusy = false
        kyNodesLoaded = false
        kyNodesFetchedAt = 0
        kyNodesMode = ""
        kyNodesError = ""
    }

    function kyEffectiveMode() {
        return KyLocationRules.effectiveMode(kyMode, kyTrafficMode)
    }

    // ---- The list ----

    function kyRequestNodePicker() {
        if (!account.kyAuthenticated)
            return
        if (!plans.kyPaidPlanActive()) {
            if (plans.kySubscription !== null && (plans.kyPlanStale || !plans.kyPlanLoaded)) {
                account.kySetError(KyLocationRules.texts.notSynced)
                plans.kyRefreshPlansAndSubscription()
            } else if (plans.kySubscription !== null) {
                account.kyShowPage("plan")
            } else {
                kyPlanPromptOpen = true
            }
            return
        }
        account.kyShowPage("routes")
        kyLoadNodes(false)
    }

    function kyConnectionBusy() {
        return account.kyPhase !== "idle" || connection.isConnectionInProgress
    }

    function kyLoadNodes(force) {
        if (kyNodesBusy || kyConnectionBusy() || account.kyEndAction.length > 0 || !account.kyAuthenticated)
            return
        const mode = kyEffectiveMode()
        if (force !== true && kyNodesLoaded && kyNodesMode === mode
                && clock.bootMs() - kyNodesFetchedAt < KyLocationRules.listReuseMs)
            return
        kyNodesEpoch += 1
        kyNodesBusy = true
        kyNodesError = ""
        kyReadCandidates(kyNodesEpoch, mode, true)
    }

    // Reads the candidates of the mode (UDP with TCP beside it) and makes
    // them the list; a device the backend does not know is registered once.
    function kyReadCandidates(epoch, mode, mayRegister) {
        const modes = mode === "udp" ? ["udp", "tcp"] : [mode]
        const results = []
        let pending = modes.length
        for (let i = 0; i < modes.length; ++i) {
            const path = "/api/connect-candidates?device_id=" + encodeURIComponent(account.kyDevice) + "&mode="
                    + modes[i]
            account.kyRequest("GET", path, null, function(status, data, problem) {
                results[i] = { status: status, data: data, problem: problem }
                pending -= 1
                if (pending === 0 && epoch === kyNodesEpoch)
                    kyCandidatesRead(epoch, mode, mayRegister, results)
            }, "account")
        }
    }

    function kyCandidatesRead(epoch, mode, mayRegister, results) {
        if (mode !== kyEffectiveMode())
            return
        const lists = []
        for (let i = 0; i < results.length; ++i) {
            const result = results[i]
            if (result.status === 401) {
                kyNodesBusy = false
                account.kyExpireLogin()
                return
            }
        }
        for (let i = 0; i < results.length; ++i) {
            const result = results[i]
            const unknownDevice = !result.problem && (result.status === 403 || result.status === 404)
            if (unknownDevice && mayRegister) {
                kyRegisterDevice(epoch, mode)
                return
            }
            const data = result.data !== null && typeof result.data === "object" ? result.data : {}
            if (!result.problem && result.status === 200 && Array.isArray(data.candidates)) {
                lists.push(data.candidates)
            } else if (!result.problem && result.status === 503 && data.detail === KyLocationRules.noCandidatesDetail) {
                lists.push([])
            } else {
                kyNodesBusy = false
                kyNodesError = result.problem ? result.problem : account.kyApiError(result.status, result.data)
                return
            }
        }
        kyNodes = KyLocationRules.routesFrom(lists[0], lists.length > 1 ? lists[1] : [], kyMode, kyTrafficMode)
        kyNodesBusy = false
        kyNodesLoaded = true
        kyNodesError = ""
        kyNodesFetchedAt = clock.bootMs()
        kyNodesMode = mode
        kyDeviceRegistered = true
        kyDeviceRegisteredSession = account.kySession
    }

    function kyRegisterDevice(epoch, mode) {
        const body = { device_id: account.kyDevice, device_name: "KYVPN Windows" }
        account.kyRequest("POST", "/api/devices", body, function(status, data, problem) {
            if (epoch !== kyNodesEpoch)
                return
            if (status === 401) {
                kyNodesBusy = false
                account.kyExpireLogin()
                return
            }
            if (problem || status < 200 || status > 299) {
                kyNodesBusy = false
                kyNodesError = problem ? problem : account.kyApiError(status, data)
                return
            }
            kyReadCandidates(epoch, mode, false)
        }, "account")
    }

    // ---- Choosing ----

    function kyRouteChoiceIndex() {
        return KyLocationRules.choiceIndex(kyRouteList, account.kyNode, account.kyCountry)
    }

    // A live route starts the switch to it: the switching flow selects it and
    // connects, or checks it and replaces the tunnel in use. One still to
    // come keeps the selection and says so. True when the choice was taken.
    function kyChooseRoute(index) {
        const entry = kyRouteList[index]
        if (!entry)
            return false
        if (entry.placeholder || entry.status !== "online") {
            account.kySetError(kyLanguage === "en" ? KyLocationRules.english.comingSoon
                                                   : kyTr(KyLocationRules.texts.comingSoon))
            return false
        }
        account.kySetError("")
        const choice = account.kySwitchFlow.kyPickNode({ node: entry.name, country: entry.country, online: true,
                                                         udp: entry.udp === true, placeholder: false })
        const taken = choice !== "ignore" && choice !== "picker"
        if (taken)
            kyChosenEntry = entry
        return taken
    }

    // ---- Words ----

    function kyCountryLabel(code) {
        return KyLocationRules.countryName(code, kyLanguage, kyTr)
    }

    function kyNodeLocation(entry) {
        return KyLocationRules.locationName(entry, kyLanguage, kyTr)
    }

    function kyNodeActionLabel(entry) {
        const route = kyConnectedRoute
        const key = KyLocationRules.statusKey(entry, {
            endAction: account.kyEndAction,
            switchTarget: account.kySwitchTarget !== undefined ? String(account.kySwitchTarget) : "",
            current: route ? String(route.node) : account.kyRouteNode,
            selected: account.kyNode,
            connected: connection.isConnected,
            busy: kyConnectionBusy()
        })
        const words = KyLocationRules.statusWords[key]
        return account.kyUiCopy(words[0], words[1], words[2])
    }

    function kyEmptyText() {
        return kyLanguage === "en" ? KyLocationRules.english.noRoutes : kyTr(KyLocationRules.texts.noRoutes)
    }

    // The home page's location: the route in use or chosen, by its location
    // name, else the reported city, else the country, else automatic choice.
    // The route the connect road connected: node, country and the city the
    // backend named.
    function kyRoadRoute() {
        const road = account.kyConnectFlow
        return road && road.kyRoute ? road.kyRoute : null
    }

    function kyHomeCountryLabel() {
        const route = connection && connection.isConnected ? (kyConnectedRoute || kyRoadRoute()) : null
        const node = route ? String(route.node) : account.kyNode
        const list = kyRouteList
        for (let i = 0; i < list.length; ++i) {
            if (!list[i].placeholder && list[i].name === node)
                return kyNodeLocation(list[i])
        }
        if (kyChosenEntry !== null && kyChosenEntry.name === node)
            return kyNodeLocation(kyChosenEntry)
        if (route && typeof route.city === "string" && route.city.length > 0)
            return KyLocationRules.cityName(route.city, kyLanguage)
        const country = account.kyCountry.length > 0 ? account.kyCountry
                                                      : (route && typeof route.country === "string" ? route.country : "")
        if (country.length > 0)
            return kyCountryLabel(country)
        return kyLanguage === "en" ? KyLocationRules.english.auto : kyTr(KyLocationRules.texts.auto)
    }
}
