.pragma library
.import "KyLocalesData.js" as Data
.import "KyLocales.js" as KyLocales

// The location list's rules that need no state: which candidate servers the
// connection modes can use, how the candidate replies become live routes,
// how the list with its placeholders is ordered and worded. KyLocations.qml
// reads the candidates; a test calls these alone.

var texts = {
    notSynced: "暂未同步，显示上次套餐信息",
    comingSoon: "该地区暂未开通，暂时不能连接。",
    refresh: "刷新列表",
    noRoutes: "当前连接方式暂无可用线路，请刷新或更换连接方式。",
    global: "全部地区",
    auto: "自动选择"
};

var english = {
    comingSoon: "This location is coming soon and cannot be connected yet.",
    noRoutes: "No routes are available for this connection mode. Refresh or change mode.",
    global: "Global",
    auto: "Auto select"
};

var listReuseMs = 30000;
var noCandidatesDetail = "no usable VPN candidates";

// Countries shown before they have live routes.
var placeholderCodes = ["US", "JP", "SG", "HK", "TW", "KR", "TH", "MY", "ID", "PH", "VN", "IN", "CA", "GB", "DE",
                        "FR", "NL", "CH", "SE", "NO", "FI", "IT", "ES", "IE", "PL", "AT", "BE", "DK", "AU", "NZ",
                        "AE", "TR", "BR", "MX", "ZA", "PT", "CZ", "HU", "RO", "BG", "GR", "IS", "LU", "HR", "CY",
                        "EE", "LT", "LV", "AR", "CL", "CO", "PE", "CR", "IL", "SA", "EG", "KE", "MA"];

// Status words of a list entry: [Simplified, Traditional, English].
var statusWords = {
    soon: ["即将开放", "即將開放", "Coming soon"],
    unavailable: ["不可用", "不可用", "Unavailable"],
    disconnecting: ["正在断开", "正在斷開", "Disconnecting"],
    waiting: ["等待中", "等待中", "Waiting"],
    connected: ["已连接", "已連線", "Connected"],
    connecting: ["连接中", "連線中", "Connecting"],
    connect: ["连接", "連線", "Connect"]
};

function own(object, key) {
    return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
}

// The mode the candidates are read for: "udp" for UDP, "tcp" in smart
// routing, else the mode itself ("auto" or "tcp").
function effectiveMode(mode, trafficMode) {
    if (mode === "udp")
        return "udp";
    if (trafficMode === "smart")
        return "tcp";
    return mode === "tcp" ? "tcp" : "auto";
}

// A dotted IPv4 text a tunnel may go to: four decimal parts without leading
// zeros, each at most 255, the first not 0, not 127 and below 224. Read by
// character: a pattern costs microseconds per call in this engine, and a
// reply may carry thousands of candidates.
function isPublicIpv4(text) {
    if (typeof text !== "string" || text.length > 15)
        return false;
    var parts = 0;
    var first = 0;
    var value = 0;
    var digits = 0;
    for (var i = 0; i <= text.length; ++i) {
        var code = i < text.length ? text.charCodeAt(i) : 46;
        if (code === 46) {
            if (digits === 0 || value > 255)
                return false;
            if (parts === 0)
                first = value;
            ++parts;
            value = 0;
            digits = 0;
        } else if (code >= 48 && code <= 57 && !(digits === 1 && value === 0)) {
            value = value * 10 + (code - 48);
            ++digits;
        } else {
            return false;
        }
    }
    return parts === 4 && first !== 0 && first !== 127 && first < 224;
}

// A server's DNS name, which the connection looks up: labels of letters,
// digits and inner hyphens, at most 63 each and 253 in all, the last one
// starting with a letter (so that no resolver reads it as a number form of
// an address), and no name of this machine. Read by character, as above.
function isServerName(text) {
    if (typeof text !== "string" || text.length === 0 || text.length > 253)
        return false;
    var lower = text.toLowerCase();
    if (lower === "localhost" || lower.slice(-10) === ".localhost")
        return false;
    var labelStart = 0;
    for (var i = 0; i <= text.length; ++i) {
        var code = i < text.length ? text.charCodeAt(i) : 46;
        if (code === 46) {
            var length = i - labelStart;
            if (length === 0 || length > 63 || text.charCodeAt(i - 1) === 45)
                return false;
            labelStart = i + 1;
            continue;
        }
        var letter = (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
        var digit = code >= 48 && code <= 57;
        if (!letter && !digit && !(code === 45 && i > labelStart))
            return false;
    }
    var last = text.charCodeAt(text.lastIndexOf(".") + 1);
    return (last >= 65 && last <= 90) || (last >= 97 && last <= 122);
}

// Two capital letters A-Z.
function isCountryCode(text) {
    if (typeof text !== "string" || text.length !== 2)
        return false;
    var first = text.charCodeAt(0);
    var second = text.charCodeAt(1);
    return first >= 65 && first <= 90 && second >= 65 && second <= 90;
}

function isPort(value) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value && value >= 1 && value <= 65535;
}

// A route read back from a candidate (routeOf) holds "" where the candidate
// named no transport: that is no transport too.
function isRealityOverTcp(candidate) {
    return candidate.protocol === "xray-reality" && (candidate.transport === "tcp" || !own(candidate, "transport")
                                                     || candidate.transport === undefined || candidate.transport === "");
}

// Whether this window can connect to a candidate under the modes; `mode`
// and `trafficMode` are the pending ones while a change is on its way.
function supportedCandidate(candidate, mode, trafficMode) {
    if (candidate === null || typeof candidate !== "object" || Array.isArray(candidate))
        return false;
    if (candidate.protocol === "openvpn")
        return (trafficMode === "smart" || trafficMode === "global") && mode === "udp" && candidate.transport === "udp"
                && (isPublicIpv4(candidate.endpoint) || isServerName(candidate.endpoint)) && isPort(candidate.port);
    if (effectiveMode(mode, trafficMode) === "udp")
        return false;
    return isRealityOverTcp(candidate);
}

// The live routes of a candidate reply (and, in UDP mode, the TCP reply's
// REALITY candidates after the UDP ones): one per node name, the first wins.
function routesFrom(candidates, tcpCandidates, mode, trafficMode) {
    var routes = [];
    var seen = {};
    function take(list, accept) {
        if (!Array.isArray(list))
            return;
        for (var i = 0; i < list.length; ++i) {
            var candidate = list[i];
            if (!accept(candidate))
                continue;
            var node = candidate.node;
            if (typeof node !== "string" || node.length === 0 || own(seen, node))
                continue;
            if (!isCountryCode(candidate.country))
                continue;
            seen[node] = true;
            routes.push({ name: node, country: candidate.country,
                          city: typeof candidate.city === "string" ? candidate.city : "",
                          status: "online", udp: candidate.protocol === "openvpn", placeholder: false });
        }
    }
    take(candidates, function(candidate) { return supportedCandidate(candidate, mode, trafficMode); });
    if (effectiveMode(mode, trafficMode) === "udp") {
        take(tcpCandidates, function(candidate) {
            return candidate !== null && typeof candidate === "object" && isRealityOverTcp(candidate);
        });
    }
    return routes;
}

function placeholder(code) {
    return { name: "PLANNED_" + code, country: code, city: "", status: "planned", udp: false, placeholder: true };
}

function connectable(entry) {
    return !entry.placeholder && entry.status === "online";
}

// The list shown: live routes, then the placeholders of countries without
// one, ordered connectable first, favourites next, then by country name and
// location name; ties keep live routes by country code and node name, and
// the placeholders in their own order. `countryName` (code) and
// `locationName` (entry) word them; each code and place is worded once.
// Names compare by their characters: the system's collation is not the
// window's language. One sort, on keys made once per entry.
function buildList(routes, favorites, countryName, locationName) {
    var favourite = {};
    for (var f = 0; f < favorites.length; ++f)
        favourite[favorites[f]] = true;
    var countries = {};
    var places = {};
    var keyed = [];
    function add(entry, index) {
        if (!own(countries, entry.country))
            countries[entry.country] = countryName(entry.country);
        var place = (entry.placeholder ? "\u0000" : "") + (entry.city.length > 0 ? entry.city : entry.name);
        if (!own(places, place))
            places[place] = locationName(entry);
        keyed.push({ entry: entry, index: index, connectable: connectable(entry) ? 1 : 0,
                     favourite: own(favourite, entry.name) ? 1 : 0, placeholder: entry.placeholder ? 1 : 0,
                     country: countries[entry.country], location: places[place], code: entry.country,
                     name: entry.name });
    }
    var covered = {};
    for (var i = 0; i < routes.length; ++i) {
        covered[routes[i].country] = true;
        add(routes[i], i);
    }
    for (var j = 0; j < placeholderCodes.length; ++j) {
        if (!own(covered, placeholderCodes[j]))
            add(placeholder(placeholderCodes[j]), routes.length + j);
    }
    // Written out: a call per comparison costs more than the comparison.
    keyed.sort(function(a, b) {
        if (a.connectable !== b.connectable)
            return b.connectable - a.connectable;
        if (a.favourite !== b.favourite)
            return b.favourite - a.favourite;
        if (a.country !== b.country)
            return a.country < b.country ? -1 : 1;
        if (a.location !== b.location)
            return a.location < b.location ? -1 : 1;
        if (a.placeholder !== b.placeholder)
            return a.placeholder - b.placeholder;
        if (a.placeholder === 0 && a.code !== b.code)
            return a.code < b.code ? -1 : 1;
        if (a.placeholder === 0 && a.name !== b.name)
            return a.name < b.name ? -1 : 1;
        return a.index - b.index;
    });
    var list = new Array(keyed.length);
    for (var k = 0; k < keyed.length; ++k)
        list[k] = keyed[k].entry;
    return list;
}

// A place's name in the language from a table of rows by language, else
// its English name.
function nameIn(row, language) {
    return own(row, language) && typeof row[language] === "string" ? row[language] : row.en;
}

// The country name of a code in the language (CLDR's); "" means every region.
function countryName(code, language, tr) {
    if (typeof code !== "string" || code.length === 0)
        return language === "en" ? english.global : tr(texts.global);
    var names = Data.countryNames;
    if (!own(names, code))
        return code;
    return nameIn(names[code], language);
}

// Every form of every row of a table of place names, to the row's key.
function formsOf(rows) {
    var forms = {};
    for (var key in rows) {
        if (!own(rows, key))
            continue;
        forms[key] = key;
        for (var language in rows[key]) {
            if (own(rows[key], language) && typeof rows[key][language] === "string" && !own(forms, rows[key][language]))
                forms[rows[key][language]] = key;
        }
    }
    return forms;
}

var locationForms = null;
var cityForms = null;

// Whether the translation data's location table knows a name, in any of
// its languages; the table is indexed once.
function knownLocation(name) {
    if (locationForms === null)
        locationForms = formsOf(Data.fixed.cities);
    return own(locationForms, name);
}

// The location table's name of a known place in a language, looked up
// once: the lookup walks the whole table. Only the table's own forms are
// kept, so the cache cannot outgrow it.
var tableNames = {};

function tableName(city, language) {
    var key = language + "\u0000" + city;
    if (!own(tableNames, key))
        tableNames[key] = KyLocales.location58(city, language);
    return tableNames[key];
}

// A city's name in the language: the translation data's location table,
// else the city table (CLDR's names of the cities the backend names, in any
// of their forms), else as received.
function cityName(city, language) {
    if (knownLocation(city)) {
        var translated = tableName(city, language);
        if (translated !== city)
            return translated;
    }
    if (cityForms === null)
        cityForms = formsOf(Data.cityNames);
    if (own(cityForms, city))
        return nameIn(Data.cityNames[cityForms[city]], language);
    return city;
}

function locationName(entry, language, tr) {
    if (entry.placeholder)
        return countryName(entry.country, language, tr);
    return cityName(entry.city.length > 0 ? entry.city : entry.name, language);
}

// The status word's key of an entry. state: endAction (text), switchTarget
// (node name), current (the route in use), selected, connected, busy.
function statusKey(entry, state) {
    if (entry.placeholder)
        return "soon";
    if (entry.status !== "online")
        return "unavailable";
    var current = entry.name === state.current;
    if (current && state.endAction.length > 0)
        return "disconnecting";
    if (state.switchTarget.length > 0 && entry.name === state.switchTarget)
        return "waiting";
    if (current && state.connected)
        return "connected";
    if ((current || entry.name === state.selected) && state.busy)
        return "connecting";
    return "connect";
}

// The entry the list marks as chosen: the live route of the selected node,
// else the first live route of the selected country, else the first online
// live route; -1 when there is none.
function choiceIndex(list, selectedNode, selectedCountry) {
    var i;
    for (i = 0; i < list.length; ++i) {
        if (!list[i].placeholder && list[i].name === selectedNode)
            return i;
    }
    for (i = 0; i < list.length; ++i) {
        if (!list[i].placeholder && list[i].country === selectedCountry)
            return i;
    }
    for (i = 0; i < list.length; ++i) {
        if (connectable(list[i]))
            return i;
    }
    return -1;
}
