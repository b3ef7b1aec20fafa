import QtQuick
import QtTest
import "../support"
import "qrc:/ui/qml/lib/KyLocationRules.js" as KyLocationRules
import "qrc:/ui/qml/lib/KyConnectRules.js" as KyConnectRules
import "qrc:/ui/qml/lib/KyLocalesData.js" as Data
import "qrc:/ui/qml/lib/KyText.js" as KyText

// The location list of the window's script: which candidates the modes can
// use, the merge of UDP and TCP, the device registration on 403 and 404,
// the list's order, placeholders and words, the picker's rules and the home
// label, against the API stub.
AccountTestRoot {
    id: root

    readonly property var plansComponent: Qt.createComponent("qrc:/ui/qml/KyPlans.qml")
    readonly property var locationsComponent: Qt.createComponent("qrc:/ui/qml/KyLocations.qml")

    function candidate(node, country, protocol, extra) {
        const value = { node: node, country: country, protocol: protocol }
        if (protocol === "openvpn") {
            value.transport = "udp"
            value.endpoint = "203.0.113.7"
            value.port = 1194
        } else {
            value.transport = "tcp"
        }
        for (const key in extra)
            value[key] = extra[key]
        return value
    }

    function enWords(code) {
        return code
    }

    function tr(language) {
        return function(text) { return KyText.tr(text, language) }
    }

    // A signed-in account with plans and locations; `plan` null for none.
    function setUp(testCase, plan) {
        const account = signedIn(testCase, { email: "someone@example.org" })
        account.kyDevice = "windows-dev"
        account.clock.wall = Date.now()
        const plans = testCase.createTemporaryObject(plansComponent, testCase, { account: account })
        const locations = testCase.createTemporaryObject(locationsComponent, testCase,
                                                         { account: account, plans: plans })
        testCase.verify(plans && locations, locationsComponent.errorString())
        if (plan !== null)
            plans.kyApplyPlan({ active: true, subscription: { plan: plan || "ky_1m", status: "active",
                                                              starts_at: null, expires_at: null } }, "")
        return locations
    }

    // UDP candidates come from the Windows route.
    function candidatesPath(mode) {
        return (mode === "udp" ? "/api/windows" : "/api") + "/connect-candidates?device_id=windows-dev&mode=" + mode
    }

    function scriptCandidates(mode, answers) {
        BackendStubs.script("api", "GET", candidatesPath(mode), answers)
    }

    function candidateReads(mode) {
        return BackendStubs.requests("api").filter(function(r) { return r.target === candidatesPath(mode) }).length
    }

    TestCase {
        id: rules
        name: "LocationRules"

        function test_effectiveMode_data() {
            return [
                { tag: "udp smart", mode: "udp", traffic: "smart", expected: "udp" },
                { tag: "udp global", mode: "udp", traffic: "global", expected: "udp" },
                { tag: "tcp smart", mode: "tcp", traffic: "smart", expected: "tcp" },
                { tag: "auto smart", mode: "auto", traffic: "smart", expected: "tcp" },
                { tag: "auto global", mode: "auto", traffic: "global", expected: "auto" },
                { tag: "tcp global", mode: "tcp", traffic: "global", expected: "tcp" }
            ]
        }

        function test_effectiveMode(row) {
            compare(KyLocationRules.effectiveMode(row.mode, row.traffic), row.expected)
        }

        function test_candidateFilter_data() {
            const vpn = function(extra) { return root.candidate("N1", "JP", "openvpn", extra) }
            const reality = function(extra) { return root.candidate("N1", "JP", "xray-reality", extra) }
            return [
                { tag: "openvpn udp smart", c: vpn(), mode: "udp", traffic: "smart", ok: true },
                { tag: "openvpn udp global", c: vpn(), mode: "udp", traffic: "global", ok: true },
                { tag: "openvpn other traffic mode", c: vpn(), mode: "udp", traffic: "split", ok: false },
                { tag: "openvpn in tcp mode", c: vpn(), mode: "tcp", traffic: "global", ok: false },
                { tag: "openvpn in auto mode", c: vpn(), mode: "auto", traffic: "global", ok: false },
                { tag: "openvpn over tcp", c: vpn({ transport: "tcp" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "leading zero", c: vpn({ endpoint: "203.0.113.07" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "first part 0", c: vpn({ endpoint: "0.1.2.3" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "loopback", c: vpn({ endpoint: "127.0.0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "multicast", c: vpn({ endpoint: "224.0.0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "223.255.255.255", c: vpn({ endpoint: "223.255.255.255" }), mode: "udp", traffic: "smart",
                  ok: true },
                { tag: "part 256", c: vpn({ endpoint: "10.256.0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "three parts", c: vpn({ endpoint: "10.0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "host name", c: vpn({ endpoint: "vpn.example.org" }), mode: "udp", traffic: "smart",
                  ok: true },
                { tag: "host name of one label", c: vpn({ endpoint: "gateway" }), mode: "udp", traffic: "smart",
                  ok: true },
                { tag: "host name ending in a number", c: vpn({ endpoint: "vpn.10" }), mode: "udp",
                  traffic: "smart", ok: false },
                { tag: "number form", c: vpn({ endpoint: "0x7f000001" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "this machine", c: vpn({ endpoint: "LocalHost" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "name under localhost", c: vpn({ endpoint: "a.localhost" }), mode: "udp", traffic: "smart",
                  ok: false },
                { tag: "name with a trailing dot", c: vpn({ endpoint: "vpn.example." }), mode: "udp",
                  traffic: "smart", ok: false },
                { tag: "label with a leading hyphen", c: vpn({ endpoint: "-vpn.example" }), mode: "udp",
                  traffic: "smart", ok: false },
                { tag: "label with a trailing hyphen", c: vpn({ endpoint: "vpn-.example" }), mode: "udp",
                  traffic: "smart", ok: false },
                { tag: "label of 64", c: vpn({ endpoint: "a".repeat(64) + ".example" }), mode: "udp",
                  traffic: "smart", ok: false },
                { tag: "underscore", c: vpn({ endpoint: "vpn_1.example" }), mode: "udp", traffic: "smart",
                  ok: false },
                { tag: "five parts", c: vpn({ endpoint: "10.0.0.1.2" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "empty part", c: vpn({ endpoint: "10..0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "trailing dot", c: vpn({ endpoint: "10.0.0.1." }), mode: "udp", traffic: "smart", ok: false },
                { tag: "four digits", c: vpn({ endpoint: "10.0.0.1000" }), mode: "udp", traffic: "smart",
                  ok: false },
                { tag: "zero parts", c: vpn({ endpoint: "10.0.0.0" }), mode: "udp", traffic: "smart", ok: true },
                { tag: "sign", c: vpn({ endpoint: "+10.0.0.1" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "space", c: vpn({ endpoint: "10.0.0.1 " }), mode: "udp", traffic: "smart", ok: false },
                { tag: "empty endpoint", c: vpn({ endpoint: "" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "endpoint as number", c: vpn({ endpoint: 167772161 }), mode: "udp", traffic: "smart",
                  ok: false },
                { tag: "port 0", c: vpn({ port: 0 }), mode: "udp", traffic: "smart", ok: false },
                { tag: "port 65535", c: vpn({ port: 65535 }), mode: "udp", traffic: "smart", ok: true },
                { tag: "port 65536", c: vpn({ port: 65536 }), mode: "udp", traffic: "smart", ok: false },
                { tag: "port as text", c: vpn({ port: "1194" }), mode: "udp", traffic: "smart", ok: false },
                { tag: "port 1194.5", c: vpn({ port: 1194.5 }), mode: "udp", traffic: "smart", ok: false },
                { tag: "reality tcp", c: reality(), mode: "tcp", traffic: "smart", ok: true },
                { tag: "reality auto global", c: reality(), mode: "auto", traffic: "global", ok: true },
                { tag: "reality without transport", c: { node: "N", country: "JP", protocol: "xray-reality" },
                  mode: "tcp", traffic: "smart", ok: true },
                { tag: "reality route read back without transport",
                  c: KyConnectRules.routeOf({ node: "N", country: "JP", protocol: "xray-reality" }),
                  mode: "tcp", traffic: "smart", ok: true },
                { tag: "reality over udp", c: reality({ transport: "udp" }), mode: "tcp", traffic: "smart",
                  ok: false },
                { tag: "reality in udp mode", c: reality(), mode: "udp", traffic: "smart", ok: false },
                { tag: "other xray", c: root.candidate("N", "JP", "xray"), mode: "tcp", traffic: "smart", ok: false },
                { tag: "wireguard", c: root.candidate("N", "JP", "wireguard"), mode: "tcp", traffic: "smart",
                  ok: false },
                { tag: "not an object", c: "xray-reality", mode: "tcp", traffic: "smart", ok: false },
                { tag: "array", c: [], mode: "tcp", traffic: "smart", ok: false },
                { tag: "null", c: null, mode: "tcp", traffic: "smart", ok: false }
            ]
        }

        function test_candidateFilter(row) {
            compare(KyLocationRules.supportedCandidate(row.c, row.mode, row.traffic), row.ok)
        }

        function test_routes_data() {
            const c = root.candidate
            return [
                { tag: "udp merged with tcp reality", mode: "udp",
                  udp: [c("A1", "JP", "openvpn"), c("B1", "JP", "openvpn", { endpoint: "127.0.0.1" }),
                        c("R0", "JP", "xray-reality")],
                  tcp: [c("C1", "SG", "xray-reality"), c("A1", "JP", "xray-reality"), c("D1", "SG", "xray"),
                        c("E1", "SG", "xray-reality", { transport: "ws" })],
                  names: ["A1", "C1"], udpFlags: [true, false] },
                { tag: "udp without udp routes", mode: "udp", udp: [], tcp: [c("C1", "SG", "xray-reality")],
                  names: ["C1"] },
                { tag: "tcp ignores the second list", mode: "tcp", udp: [c("C1", "SG", "xray-reality")],
                  tcp: [c("C2", "SG", "xray-reality")], names: ["C1"] },
                { tag: "first of a name wins", mode: "tcp",
                  udp: [c("C1", "SG", "xray-reality", { city: "Singapore" }), c("C1", "JP", "xray-reality")],
                  names: ["C1"], cities: ["Singapore"] },
                { tag: "fields of wrong types", mode: "tcp",
                  udp: [c("", "SG", "xray-reality"), c(5, "SG", "xray-reality"), c("L1", "sg", "xray-reality"),
                        c("L2", "SGP", "xray-reality"), c("L3", 7, "xray-reality"),
                        c("L4", "SG", "xray-reality", { city: 12 }), null, "x", 3],
                  names: ["L4"], cities: [""] },
                { tag: "candidates not a list", mode: "tcp", udp: { length: 2 }, names: [] }
            ]
        }

        function test_routes(row) {
            const routes = KyLocationRules.routesFrom(row.udp, row.tcp || [], row.mode, "smart")
            compare(routes.map(function(r) { return r.name }), row.names)
            for (const route of routes)
                compare(route.status, "online")
            if (row.udpFlags)
                compare(routes.map(function(r) { return r.udp }), row.udpFlags)
            if (row.cities)
                compare(routes.map(function(r) { return r.city }), row.cities)
        }

        function test_tenThousandCandidates() {
            const list = []
            for (let i = 0; i < 10000; ++i) {
                const kinds = [root.candidate("N" + i, "JP", "xray-reality"), { node: ["x"], country: {} },
                               root.candidate("N" + (i % 50), "SG", "xray-reality"), "\u0000", 7]
                list.push(kinds[i % kinds.length])
            }
            const routes = KyLocationRules.routesFrom(list, [], "tcp", "smart")
            // Every fifth a distinct Japanese node, ten Singapore names repeated.
            compare(routes.length, 2010)
            const shown = KyLocationRules.buildList(routes, [], function(code) { return code },
                                                    function(entry) { return entry.name })
            compare(shown.length, 2010 + 56)
        }

        function test_list() {
            const routes = [{ name: "SG01", country: "SG", city: "", status: "online", placeholder: false },
                            { name: "JP02", country: "JP", city: "", status: "online", placeholder: false },
                            { name: "JP01", country: "JP", city: "", status: "online", placeholder: false },
                            { name: "DE01", country: "DE", city: "", status: "offline", placeholder: false }]
            const countryName = function(code) { return KyLocationRules.countryName(code, "en", root.tr("en")) }
            const shown = KyLocationRules.buildList(routes, ["JP02", "PLANNED_US"], countryName,
                                                    function(entry) { return entry.name })
            compare(shown.slice(0, 3).map(function(e) { return e.name }), ["JP02", "JP01", "SG01"])
            const placeholders = shown.filter(function(e) { return e.placeholder })
            compare(placeholders.length, 58 - 3)
            // Not connectable: favourites first, then by country name, the
            // offline route among the countries still to come.
            compare(shown[3].name, "PLANNED_US")
            compare(shown[4].name, "PLANNED_AR")
            const germany = shown.findIndex(function(e) { return e.name === "DE01" })
            compare(shown[germany - 1].country, "FR")
            compare(shown[germany + 1].country, "GR")
            for (const entry of placeholders) {
                verify(["JP", "SG", "DE"].indexOf(entry.country) < 0)
                compare(entry.status, "planned")
                compare(entry.city, "")
            }
        }

        function test_statusWords_data() {
            const live = { name: "JP01", country: "JP", status: "online", placeholder: false }
            const base = { endAction: "", switchTarget: "", current: "", selected: "", connected: false, busy: false }
            const state = function(extra) {
                const value = Object.assign({}, base)
                for (const key in extra)
                    value[key] = extra[key]
                return value
            }
            return [
                { tag: "placeholder", entry: { name: "PLANNED_US", country: "US", status: "planned",
                                               placeholder: true }, state: state({}), key: "soon" },
                { tag: "offline", entry: { name: "DE01", status: "offline", placeholder: false }, state: state({}),
                  key: "unavailable" },
                { tag: "current while ending", entry: live, state: state({ current: "JP01", endAction: "switch",
                                                                           connected: true }),
                  key: "disconnecting" },
                { tag: "switch target", entry: live, state: state({ switchTarget: "JP01", current: "SG01" }),
                  key: "waiting" },
                { tag: "connected", entry: live, state: state({ current: "JP01", connected: true }),
                  key: "connected" },
                { tag: "current busy", entry: live, state: state({ current: "JP01", busy: true }), key: "connecting" },
                { tag: "selected busy", entry: live, state: state({ selected: "JP01", busy: true }),
                  key: "connecting" },
                { tag: "another while connected", entry: live, state: state({ current: "SG01", connected: true }),
                  key: "connect" }
            ]
        }

        function test_statusWords(row) {
            compare(KyLocationRules.statusKey(row.entry, row.state), row.key)
        }

        function test_choiceIndex_data() {
            const list = [{ name: "SG01", country: "SG", status: "online", placeholder: false },
                          { name: "JP01", country: "JP", status: "offline", placeholder: false },
                          { name: "JP02", country: "JP", status: "online", placeholder: false },
                          { name: "PLANNED_US", country: "US", status: "planned", placeholder: true }]
            return [
                { tag: "by node", list: list, node: "JP02", country: "SG", index: 2 },
                { tag: "by country", list: list, node: "JP09", country: "JP", index: 1 },
                { tag: "first online", list: list, node: "XX", country: "US", index: 0 },
                { tag: "placeholder never", list: list, node: "PLANNED_US", country: "", index: 0 },
                { tag: "nothing", list: [list[3]], node: "", country: "US", index: -1 }
            ]
        }

        function test_choiceIndex(row) {
            compare(KyLocationRules.choiceIndex(row.list, row.node, row.country), row.index)
        }

        // Every country the list may show is named in every language the
        // window offers.
        function test_countryTable() {
            const names = Data.countryNames
            const languages = ["zh", "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko", "pt", "ru",
                               "th", "tr", "vi"]
            for (const code of KyLocationRules.placeholderCodes.concat(["EU", "EZ", "UN", "QO", "XA", "XB", "ZZ"])) {
                verify(names.hasOwnProperty(code), code)
                for (const language of languages)
                    verify(typeof names[code][language] === "string" && names[code][language].length > 0,
                           code + " " + language)
            }
            compare(KyLocationRules.placeholderCodes.length, 58)
        }

        function test_countryLabel_data() {
            return [
                { tag: "empty en", code: "", language: "en", expected: "Global" },
                { tag: "empty zh", code: "", language: "zh", expected: "全部地区" },
                { tag: "DE en", code: "DE", language: "en", expected: "Germany" },
                { tag: "DE zh", code: "DE", language: "zh", expected: "德国" },
                { tag: "DE zh-Hant", code: "DE", language: "zh-Hant", expected: "德國" },
                { tag: "SG ar", code: "SG", language: "ar", expected: "سنغافورة" },
                { tag: "DE de", code: "DE", language: "de", expected: "Deutschland" },
                { tag: "AU zh-Hant, CLDR's own", code: "AU", language: "zh-Hant", expected: "澳洲" },
                { tag: "unknown language", code: "DE", language: "xx", expected: "Germany" },
                { tag: "unknown", code: "XX", language: "en", expected: "XX" },
                { tag: "lower case", code: "de", language: "zh", expected: "de" },
                { tag: "inherited name", code: "constructor", language: "en", expected: "constructor" }
            ]
        }

        function test_countryLabel(row) {
            compare(KyLocationRules.countryName(row.code, row.language, root.tr(row.language)), row.expected)
        }

        function test_location_data() {
            const route = function(name, city) {
                return { name: name, country: "US", city: city, status: "online", placeholder: false }
            }
            return [
                { tag: "placeholder", entry: { name: "PLANNED_JP", country: "JP", city: "", placeholder: true },
                  language: "en", expected: "Japan" },
                { tag: "city table zh", entry: route("US1", "Silicon Valley"), language: "zh", expected: "硅谷" },
                { tag: "city table en", entry: route("US1", "Silicon Valley"), language: "en",
                  expected: "Silicon Valley" },
                { tag: "London zh", entry: route("GB1", "London"), language: "zh", expected: "伦敦" },
                { tag: "London ar", entry: route("GB1", "London"), language: "ar", expected: "لندن" },
                { tag: "London from Chinese, fr", entry: route("GB1", "伦敦"), language: "fr", expected: "Londres" },
                { tag: "Hong Kong as its region, de", entry: route("HK1", "Hong Kong"), language: "de",
                  expected: "Sonderverwaltungsregion Hongkong" },
                { tag: "Hong Kong as received, en", entry: route("HK1", "Hong Kong"), language: "en",
                  expected: "Hong Kong" },
                { tag: "translation data ar", entry: route("US1", "Silicon Valley"), language: "ar",
                  expected: "وادي السيليكون" },
                { tag: "placeholder ar", entry: { name: "PLANNED_SG", country: "SG", city: "", placeholder: true },
                  language: "ar", expected: "سنغافورة" },
                { tag: "translation data", entry: route("JP1", "Tokyo"), language: "zh", expected: "东京" },
                { tag: "unknown city", entry: route("AQ1", "Atlantis"), language: "zh", expected: "Atlantis" },
                { tag: "no city", entry: route("US7", ""), language: "zh", expected: "US7" }
            ]
        }

        function test_location(row) {
            compare(KyLocationRules.locationName(row.entry, row.language, root.tr(row.language)), row.expected)
        }
    }

    TestCase {
        id: reading
        name: "LocationReads"
        when: windowShown

        function init() { root.prepare(reading) }

        function test_udpReadsTcpBeside() {
            shell.kyMode = "udp"
            const locations = root.setUp(reading)
            root.scriptCandidates("udp", root.reply({ candidates: [root.candidate("A1", "JP", "openvpn")] }))
            root.scriptCandidates("tcp", root.reply({ candidates: [root.candidate("C1", "SG", "xray-reality")] }))
            locations.kyLoadNodes(false)
            root.settle(reading, locations.account)
            compare(locations.kyNodesError, "")
            compare(root.candidateReads("udp"), 1)
            compare(locations.kyNodes.map(function(n) { return n.name }), ["A1", "C1"])
            verify(locations.kyNodesLoaded)
            compare(locations.kyNodesMode, "udp")
            verify(locations.kyDeviceRegistered)
            // Reused within 30 s for the same mode.
            locations.account.clock.advance(29999)
            locations.kyLoadNodes(false)
            compare(locations.account.kyRequests.length, 0)
            locations.kyLoadNodes(true)
            root.settle(reading, locations.account)
            compare(root.candidateReads("udp"), 2)
            compare(root.candidateReads("tcp"), 2)
            // A change of mode empties the list.
            shell.kyMode = "tcp"
            compare(locations.kyNodes.length, 0)
            verify(!locations.kyNodesLoaded)
        }

        function test_unknownDevice_data() {
            return [
                { tag: "403", first: root.reply({ detail: "device" }, 403), register: root.reply({ ok: true }),
                  registrations: 1, reads: 2, loaded: true },
                { tag: "404", first: root.reply({}, 404), register: root.reply({ ok: true }),
                  registrations: 1, reads: 2, loaded: true },
                { tag: "403 twice", first: root.reply({}, 403), second: root.reply({}, 403),
                  register: root.reply({ ok: true }), registrations: 1, reads: 2, loaded: false },
                { tag: "registration refused", first: root.reply({}, 404), register: root.reply({}, 500),
                  registrations: 1, reads: 1, loaded: false },
                { tag: "time-out", first: [{ status: 200, ending: "hang" }], registrations: 0, reads: 1,
                  loaded: false, timeout: true }
            ]
        }

        function test_unknownDevice(row) {
            const locations = root.setUp(reading)
            const good = root.reply({ candidates: [root.candidate("C1", "SG", "xray-reality")] })
            root.scriptCandidates("tcp", row.first.concat(row.second ? row.second : good))
            if (row.register)
                BackendStubs.script("api", "POST", "/api/devices", row.register)
            locations.kyLoadNodes(false)
            if (row.timeout) {
                tryVerify(function() { return root.candidateReads("tcp") === 1 }, 5000)
                locations.account.clock.advance(20000)
            }
            root.settle(reading, locations.account)
            compare(root.requests("POST", "/api/devices").length, row.registrations)
            if (row.registrations > 0)
                compare(root.bodyOf("POST", "/api/devices"), { device_id: "windows-dev", device_name: "KYVPN Windows" })
            compare(root.candidateReads("tcp"), row.reads)
            compare(locations.kyNodesLoaded, row.loaded)
            compare(locations.kyNodesError.length > 0, !row.loaded)
            verify(!locations.kyNodesBusy)
        }

        function test_noUsableCandidatesIsAnEmptyList() {
            const locations = root.setUp(reading)
            root.scriptCandidates("tcp", root.reply({ detail: "no usable VPN candidates" }, 503))
            locations.kyLoadNodes(false)
            root.settle(reading, locations.account)
            verify(locations.kyNodesLoaded)
            compare(locations.kyNodes.length, 0)
            compare(locations.kyRouteList.length, 58)
            compare(locations.kyNodesError, "")
        }

        function test_otherFailures_data() {
            return [
                { tag: "503 other detail", answer: root.reply({ detail: "maintenance" }, 503) },
                { tag: "no candidates list", answer: root.reply({ candidates: "A1" }) },
                { tag: "not json", answer: [{ status: 200, body: "<html>" }] }
            ]
        }

        function test_otherFailures(row) {
            const locations = root.setUp(reading)
            root.scriptCandidates("tcp", row.answer)
            locations.kyLoadNodes(false)
            root.settle(reading, locations.account)
            verify(!locations.kyNodesLoaded)
            verify(locations.kyNodesError.length > 0)
            compare(root.requests("POST", "/api/devices").length, 0)
        }

        function test_replyForAnotherModeIsDropped() {
            const locations = root.setUp(reading)
            root.scriptCandidates("tcp", [{ status: 200, delayMs: 300,
                                            body: JSON.stringify({ candidates: [root.candidate("C1", "SG",
                                                                                               "xray-reality")] }) }])
            locations.kyLoadNodes(false)
            shell.kyTrafficMode = "global"
            shell.kyMode = "tcp"
            wait(400)
            root.settle(reading, locations.account)
            compare(locations.kyNodes.length, 0)
            verify(!locations.kyNodesLoaded)
        }

        function test_unauthorisedExpiresTheSignIn() {
            const locations = root.setUp(reading)
            root.scriptCandidates("tcp", root.reply({}, 401))
            BackendStubs.script("api", "POST", "/api/logout", root.reply({}, 401))
            locations.kyLoadNodes(false)
            root.settle(reading, locations.account)
            mocks.clock.advance(0)
            root.settle(reading, locations.account)
            verify(!locations.account.kyAuthenticated)
            compare(root.requests("POST", "/api/devices").length, 0)
        }
    }

    TestCase {
        id: picking
        name: "Picker"
        when: windowShown

        function init() { root.prepare(picking) }

        function test_pickerWithoutAPaidPlan_data() {
            return [
                { tag: "paid", plan: "ky_1m", page: "routes", reads: 1 },
                { tag: "none", plan: null, page: "home", prompt: true },
                { tag: "held but stale", plan: "ky_1m", stale: true, page: "home", error: "暂未同步，显示上次套餐信息",
                  refresh: true },
                { tag: "held and expired", plan: "expired", page: "plan" }
            ]
        }

        function test_pickerWithoutAPaidPlan(row) {
            const locations = root.setUp(picking, row.plan === "expired" ? null : row.plan)
            const plans = locations.plans
            if (row.plan === "expired")
                plans.kyApplyPlan({ active: true, subscription: { plan: "ky_1m", status: "active",
                                    expires_at: "2020-01-01T00:00:00Z" } }, "")
            if (row.stale)
                plans.kyApplyPlan({ active: true }, "")
            root.scriptCandidates("tcp", root.reply({ candidates: [] }))
            locations.kyRequestNodePicker()
            compare(shell.kyPage, row.page)
            compare(locations.kyPlanPromptOpen, row.prompt === true)
            if (row.error)
                compare(shell.kyError, row.error)
            compare(plans.kyRefreshBusy, row.refresh === true)
            root.settle(picking, locations.account)
            compare(root.candidateReads("tcp"), row.reads || 0)
        }

        function test_choosing() {
            const locations = root.setUp(picking)
            root.scriptCandidates("tcp", root.reply({ candidates: [root.candidate("C1", "SG", "xray-reality"),
                                                                   root.candidate("J1", "JP", "xray-reality")] }))
            locations.kyLoadNodes(false)
            root.settle(picking, locations.account)
            const list = locations.kyRouteList
            const account = locations.account
            account.kyNode = "C1"
            account.kyCountry = "SG"
            compare(list[locations.kyRouteChoiceIndex()].name, "C1")
            const placeholder = list.findIndex(function(e) { return e.placeholder })
            verify(!locations.kyChooseRoute(placeholder))
            compare(shell.kyError, "该地区暂未开通，暂时不能连接。")
            compare(account.kyNode, "C1")
            shell.kyLanguage = "en"
            locations.kyChooseRoute(placeholder)
            compare(shell.kyError, "This location is coming soon and cannot be connected yet.")
            compare(account.kyPhase, "idle")
            // A live route starts the switching flow's choice, as the window
            // wires it: with the tunnel down it is selected and connected.
            account.kySwitchFlow.plans = locations.plans
            // The order follows the language's country names.
            const japan = locations.kyRouteList.findIndex(function(e) { return e.name === "J1" })
            verify(locations.kyChooseRoute(japan))
            compare(account.kyNode, "J1")
            compare(account.kyCountry, "JP")
            compare(mocks.connection.stored.node, "J1")
            compare(mocks.connection.stored.country, "JP")
            compare(shell.kyPage, "home")
            compare(account.kyPhase, "checking")
            compare(locations.kyNodeActionLabel(locations.kyRouteList[japan]), "Connecting")
            compare(locations.kyNodeActionLabel(list[placeholder]), "Coming soon")
            compare(locations.kyEmptyText(), "No routes are available for this connection mode. Refresh or change mode.")
            shell.kyLanguage = "zh"
        }

        // A route chosen from the list keeps the list's name on the home page
        // while the list is read again for another mode (a choice over TCP
        // changes the mode): Tokyo, not its country.
        function test_homeLabelKeepsTheChosenPlace() {
            shell.kyLanguage = "en"
            const locations = root.setUp(picking)
            root.scriptCandidates("tcp", root.reply({ candidates: [
                root.candidate("J1", "JP", "xray-reality", { city: "Tokyo" }),
                root.candidate("C1", "SG", "xray-reality")] }))
            locations.kyLoadNodes(false)
            root.settle(picking, locations.account)
            const account = locations.account
            account.kySwitchFlow.plans = locations.plans
            const tokyo = locations.kyRouteList.findIndex(function(e) { return e.name === "J1" })
            verify(locations.kyChooseRoute(tokyo))
            compare(locations.kyHomeCountryLabel(), "Tokyo")
            locations.kyEmpty()
            compare(locations.kyRouteList.filter(function(e) { return !e.placeholder }).length, 0)
            compare(locations.kyHomeCountryLabel(), "Tokyo")
            account.kyNode = "C1"
            account.kyCountry = "SG"
            compare(locations.kyHomeCountryLabel(), "Singapore")
            // Connected by the road to a route the list does not hold (the
            // client started again): the city the backend named for it.
            account.kyNode = "J7"
            account.kyCountry = "JP"
            account.kyConnectFlow.kyRoute = { node: "J7", country: "JP", city: "Tokyo", protocol: "xray-reality",
                                              transport: "tcp", endpoint: "", port: 0 }
            compare(locations.kyHomeCountryLabel(), "Japan")
            mocks.connection.isConnected = true
            compare(locations.kyHomeCountryLabel(), "Tokyo")
            mocks.connection.isConnected = false
            shell.kyLanguage = "zh"
        }

        function test_homeLabel_data() {
            return [
                { tag: "selected node in the list", node: "J1", country: "SG", expected: "Tokyo" },
                { tag: "connected route in the list", node: "C1", connected: { node: "J1", city: "Osaka", country: "JP" },
                  expected: "Tokyo" },
                { tag: "connected route's city", node: "C1", connected: { node: "X9", city: "Osaka", country: "JP" },
                  expected: "Osaka" },
                { tag: "selected country", node: "Z9", country: "DE", expected: "Germany" },
                { tag: "connected route's country", node: "Z9", country: "",
                  connected: { node: "X9", city: "", country: "FR" }, expected: "France" },
                { tag: "nothing", node: "", country: "", expected: "Auto select" }
            ]
        }

        function test_homeLabel(row) {
            shell.kyLanguage = "en"
            const locations = root.setUp(picking)
            root.scriptCandidates("tcp", root.reply({ candidates: [
                root.candidate("J1", "JP", "xray-reality", { city: "Tokyo" }),
                root.candidate("C1", "SG", "xray-reality")] }))
            locations.kyLoadNodes(false)
            root.settle(picking, locations.account)
            locations.account.kyNode = row.node
            locations.account.kyCountry = row.country !== undefined ? row.country : "SG"
            if (row.connected) {
                mocks.connection.isConnected = true
                locations.kyConnectedRoute = row.connected
            }
            compare(locations.kyHomeCountryLabel(), row.expected)
            mocks.connection.isConnected = false
            shell.kyLanguage = "zh"
        }
    }
}
