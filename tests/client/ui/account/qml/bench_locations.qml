import QtQuick
import QtTest
import "qrc:/ui/qml/lib/KyLocationRules.js" as KyLocationRules
import "qrc:/ui/qml/lib/KyText.js" as KyText

// The location list from 1,000 candidates: filter, merge with the TCP list,
// and order with the placeholders, as the routes page builds it (goal 16 ms).
TestCase {
    name: "Locations"

    function candidates(count, protocol, transport) {
        const list = []
        const countries = KyLocationRules.placeholderCodes
        for (let i = 0; i < count; ++i) {
            const candidate = { node: "N" + (i % 700), country: countries[i % 40], protocol: protocol,
                                transport: transport, city: i % 3 === 0 ? "Tokyo" : "" }
            if (protocol === "openvpn") {
                candidate.endpoint = "203.0.113." + (i % 250 + 1)
                candidate.port = 1194
            }
            list.push(candidate)
        }
        return list
    }

    property var udp: []
    property var tcp: []

    function initTestCase() {
        udp = candidates(1000, "openvpn", "udp")
        tcp = candidates(1000, "xray-reality", "tcp")
        // The text tables load and index themselves on first use.
        for (const language of ["en", "zh"])
            build("udp", language)
    }

    function build(mode, language) {
        const tr = function(text) { return KyText.tr(text, language) }
        const routes = KyLocationRules.routesFrom(mode === "udp" ? udp : tcp, tcp, mode, "smart")
        return KyLocationRules.buildList(routes, ["N1", "N7", "N99"],
                                         function(code) { return KyLocationRules.countryName(code, language, tr) },
                                         function(entry) { return KyLocationRules.locationName(entry, language, tr) })
    }

    function benchmark_listFromAThousandCandidates_data() {
        return [
            { tag: "tcp", mode: "tcp", language: "en" },
            { tag: "udp with tcp", mode: "udp", language: "zh" }
        ]
    }

    // The whole function is what is measured.
    function benchmark_listFromAThousandCandidates(row) {
        verify(build(row.mode, row.language).length >= 700)
    }
}
