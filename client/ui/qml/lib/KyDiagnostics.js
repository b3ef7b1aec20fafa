.pragma library
.import "KyLocalesData.js" as Data

// The help page's diagnostic report. The snapshot comes from the running
// client and may be anything: every field is checked against what it can
// hold, and whatever does not fit is dropped rather than shown.

var phaseKeys = ["prepare", "resolve", "provision", "handshake", "tunnel", "routes", "dns", "verify", "total"];
var maxPhaseMs = 86400000;

function fieldOf(snapshot, name) {
    return Object.prototype.hasOwnProperty.call(snapshot, name) ? snapshot[name] : undefined;
}

function matching(value, pattern) {
    return typeof value === "string" && pattern.test(value) ? value : "";
}

function oneOf(value, allowed, fallback) {
    return typeof value === "string" && allowed.indexOf(value) >= 0 ? value : fallback;
}

var timePattern = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?Z$/;
var codePattern = /^[A-Z][A-Z0-9_]{0,63}$/;

function phaseTimings(value) {
    var timings = {};
    if (value === null || typeof value !== "object" || Array.isArray(value))
        return timings;
    phaseKeys.forEach(function (key) {
        var ms = fieldOf(value, key);
        if (typeof ms === "number" && isFinite(ms) && ms >= 0 && ms <= maxPhaseMs)
            timings[key] = Math.round(ms);
    });
    return timings;
}

function sanitise(snapshot) {
    return {
        version: matching(fieldOf(snapshot, "version"), /^\d+(\.\d+){1,4}$/),
        time: matching(fieldOf(snapshot, "time"), timePattern),
        state: oneOf(fieldOf(snapshot, "state"), ["connected", "disconnected", "disconnecting", "checking", "preparing"],
                     "disconnected"),
        country: matching(fieldOf(snapshot, "country"), /^[A-Z]{2}$/),
        transport: oneOf(fieldOf(snapshot, "transport"), ["tcp", "udp", "auto"], "auto"),
        routing: fieldOf(snapshot, "routing") === "smart" ? "smart" : "global",
        rules: matching(fieldOf(snapshot, "rules"), /^\d{4}-\d{2}-\d{2}$/),
        node: matching(fieldOf(snapshot, "node"), /^[A-Z]{2}\d{1,4}$/),
        protocol: oneOf(fieldOf(snapshot, "protocol"),
                        ["xray-reality", "xray", "vless", "wireguard", "corvelwg", "openvpn", "cwg", "ikev2"], ""),
        error: matching(fieldOf(snapshot, "error"), codePattern) || "NONE",
        lastFailurePhase: matching(fieldOf(snapshot, "lastFailurePhase"), /^[A-Za-z][A-Za-z0-9_]{0,31}$/),
        lastFailureCode: matching(fieldOf(snapshot, "lastFailureCode"), codePattern) || "NONE",
        lastFailureTime: matching(fieldOf(snapshot, "lastFailureTime"), timePattern),
        phaseTimings: phaseTimings(fieldOf(snapshot, "phaseTimings")),
    };
}

function labelsFor(language) {
    var labels = Data.diagnostics;
    var english = labels.en;
    var own = Object.prototype.hasOwnProperty.call(labels, language) ? labels[language] : english;
    return function (key) {
        return Object.prototype.hasOwnProperty.call(own, key) ? own[key] : english[key];
    };
}

function isEmptySnapshot(snapshot) {
    return snapshot === null || typeof snapshot !== "object" || Array.isArray(snapshot)
        || Object.keys(snapshot).length === 0;
}

function render(snapshot, language, formatTime) {
    try {
        if (isEmptySnapshot(snapshot))
            return "";
        var fields = sanitise(snapshot);
        var label = labelsFor(language);
        // Codes read left to right inside right-to-left text.
        var isolate = language === "ar" || language === "fa";
        var code = function (value, emptyKey) {
            if (value === "" || value === "NONE")
                return label(value === "" ? emptyKey : "none");
            return isolate ? "\u2066" + value + "\u2069" : value;
        };
        var time = function (value) {
            if (value === "")
                return label("none");
            if (typeof formatTime !== "function")
                return value;
            try {
                var formatted = formatTime(value);
                return typeof formatted === "string" ? formatted : value;
            } catch (error) {
                return value;
            }
        };
        var lines = [
            "KY VPN",
            label("client") + ": " + code(fields.version, "none"),
            label("time") + ": " + time(fields.time),
            label("connection") + ": " + code(fields.state, "none"),
            label("region") + ": " + code(fields.country, "notSelected"),
            label("transport") + ": " + code(fields.transport, "none"),
            label("trafficMode") + ": " + code(fields.routing, "none"),
            label("rules") + ": " + code(fields.rules, "none"),
            label("node") + ": " + code(fields.node, "notSelected"),
            label("protocol") + ": " + code(fields.protocol, "notSelected"),
            label("error") + ": " + code(fields.error, "none"),
            label("failurePhase") + ": " + code(fields.lastFailurePhase, "none"),
            label("failureCode") + ": " + code(fields.lastFailureCode, "none"),
            label("failureTime") + ": " + time(fields.lastFailureTime),
            label("timings") + ": " + code(JSON.stringify(fields.phaseTimings), "none"),
        ];
        return lines.join("\n");
    } catch (error) {
        return "";
    }
}
