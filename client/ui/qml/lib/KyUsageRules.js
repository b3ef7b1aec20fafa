.pragma library

// How long this computer was connected on each local calendar day, and the
// words of the details page and the diagnostics report. Days are local days:
// a day of a clock change is 23 or 25 hours long and is measured as such.

var dayMs = 86400000;
// Days older than this before the latest count are dropped.
var keepMs = 8 * dayMs;
// A day holds at most 25 hours (the longest local day) of connected time.
var maxDaySeconds = 90000;
var commitMs = 60000;
var tickMs = 1000;
var rulesVersion = "2026-09-16";

var keyPattern = /^\d{4}-\d{2}-\d{2}$/;

function pad(value, width) {
    var text = String(value);
    while (text.length < width)
        text = "0" + text;
    return text;
}

function isTime(value) {
    return typeof value === "number" && isFinite(value) && !isNaN(new Date(value).getTime());
}

// "YYYY-MM-DD" of the local day holding the time; "" for no time.
function dayKey(time) {
    if (!isTime(time))
        return "";
    var date = new Date(time);
    return pad(date.getFullYear(), 4) + "-" + pad(date.getMonth() + 1, 2) + "-" + pad(date.getDate(), 2);
}

function keyParts(key) {
    return [Number(key.substring(0, 4)), Number(key.substring(5, 7)) - 1, Number(key.substring(8, 10))];
}

// Local midnight beginning the day the key names.
function dayStart(key) {
    var parts = keyParts(key);
    return new Date(parts[0], parts[1], parts[2]).getTime();
}

// A key names a real day when that day's noon has the same key (so
// "2026-02-30" does not).
function isDayKey(key) {
    if (typeof key !== "string" || !keyPattern.test(key))
        return false;
    var parts = keyParts(key);
    return dayKey(new Date(parts[0], parts[1], parts[2], 12).getTime()) === key;
}

function isPlainObject(value) {
    return value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype;
}

// The stored history with only what can be read: real days with a count of
// seconds, capped at a day's most.
function sanitize(history) {
    var clean = {};
    if (!isPlainObject(history))
        return clean;
    Object.keys(history).forEach(function (key) {
        var seconds = history[key];
        if (isDayKey(key) && typeof seconds === "number" && isFinite(seconds) && seconds >= 0)
            clean[key] = Math.min(seconds, maxDaySeconds);
    });
    return clean;
}

// Millisecond precision is kept so that many short commits add up right.
function addSeconds(history, key, ms) {
    var total = (history.hasOwnProperty(key) ? history[key] : 0) + ms / 1000;
    history[key] = Math.min(maxDaySeconds, Math.round(total * 1000) / 1000);
}

// A copy of the history with the wall-clock interval start..end added to the
// days it falls in, counting at most the last 8 days before end; days that
// began more than 8 days before end are dropped. An interval that is invalid
// or does not move forward adds and drops nothing.
function usageBetween(history, start, end) {
    var result = sanitize(history);
    if (!isTime(start) || !isTime(end) || end <= start)
        return result;
    var cursor = Math.max(start, end - keepMs);
    while (cursor < end) {
        var date = new Date(cursor);
        var next = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
        if (!(next > cursor))
            break;
        var stop = Math.min(next, end);
        addSeconds(result, dayKey(cursor), stop - cursor);
        cursor = stop;
    }
    Object.keys(result).forEach(function (key) {
        if (dayStart(key) < end - keepMs)
            delete result[key];
    });
    return result;
}

// Today and the six days before, oldest first: label "M/D", the whole
// seconds counted, and the day's own length in seconds. running, when
// given, is the start of a connection not yet committed.
function lastSevenDays(history, now, running) {
    var counted = isTime(running) && running > 0 ? usageBetween(history, running, now) : sanitize(history);
    var rows = [];
    if (!isTime(now))
        return rows;
    var today = new Date(now);
    for (var back = 6; back >= 0; --back) {
        var begins = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
        var ends = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back + 1);
        var key = dayKey(begins.getTime());
        rows.push({
            key: key,
            label: (begins.getMonth() + 1) + "/" + begins.getDate(),
            seconds: Math.floor(counted.hasOwnProperty(key) ? counted[key] : 0),
            daySeconds: (ends.getTime() - begins.getTime()) / 1000
        });
    }
    return rows;
}

function sameRows(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
}

// The share of the day a bar shows.
function fraction(seconds, daySeconds) {
    if (typeof seconds !== "number" || !isFinite(seconds) || seconds < 0)
        return 0;
    var length = typeof daySeconds === "number" && isFinite(daySeconds) && daySeconds > 0 ? daySeconds : 86400;
    return Math.min(1, seconds / length);
}

function join(parts, spaced) {
    return parts.join(spaced ? " " : "");
}

function amount(count, unitText, spaced) {
    return join([String(count), unitText], spaced);
}

// "45 s", "12 min", "3 h 5 min"; unit(name) gives the word for "hours",
// "minutes" or "seconds".
function label(seconds, unit, spaced) {
    var whole = typeof seconds === "number" && isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
    if (whole < 60)
        return amount(whole, unit("seconds"), spaced);
    if (whole < 3600)
        return amount(Math.floor(whole / 60), unit("minutes"), spaced);
    return join([amount(Math.floor(whole / 3600), unit("hours"), spaced),
                 amount(Math.floor(whole / 60) % 60, unit("minutes"), spaced)], spaced);
}

function elapsedSeconds(since, now) {
    if (!isTime(since) || !isTime(now) || since <= 0 || now < since)
        return 0;
    return Math.floor((now - since) / 1000);
}

// hh:mm:ss since the connection was first seen.
function clockText(since, now) {
    var seconds = elapsedSeconds(since, now);
    return pad(Math.floor(seconds / 3600), 2) + ":" + pad(Math.floor(seconds / 60) % 60, 2) + ":"
        + pad(seconds % 60, 2);
}

// "12 min 5 s" since the connection was first seen, "—" while not connected.
function durationText(connected, since, now, unit, spaced) {
    if (!connected || !isTime(since) || since <= 0)
        return "\u2014";
    var seconds = elapsedSeconds(since, now);
    return join([amount(Math.floor(seconds / 60), unit("minutes"), spaced),
                 amount(seconds % 60, unit("seconds"), spaced)], spaced);
}

// The details page's status line. input: endAction, connected, busy,
// message. Answers { key } or, while busy, { key: "busy", text }.
function detailsStatus(input) {
    if (input.endAction === "traffic")
        return { key: "traffic" };
    if (input.endAction === "switch")
        return { key: "switch" };
    if (typeof input.endAction === "string" && input.endAction.length > 0)
        return { key: "stopping" };
    if (input.connected)
        return { key: "connected" };
    if (input.busy)
        return { key: "busy", text: String(input.message) };
    return { key: "idle" };
}

// The protocol row. input: connected, mode, routeProtocol. Answers
// { key } ("auto", "tcp", "udp", "unknown") or { text } for another protocol.
function protocolLabel(input) {
    if (!input.connected) {
        if (input.mode === "tcp" || input.mode === "udp")
            return { key: input.mode };
        return { key: "auto" };
    }
    if (input.routeProtocol === "xray-reality")
        return { key: "tcp" };
    if (input.routeProtocol === "openvpn")
        return { key: "udp" };
    if (typeof input.routeProtocol === "string" && input.routeProtocol.length > 0)
        return { text: input.routeProtocol };
    return { key: "unknown" };
}

// The diagnostics' connection state. input: connected, endAction, phase.
function diagnosticState(input) {
    if (input.connected)
        return "connected";
    if (typeof input.endAction === "string" && input.endAction.length > 0)
        return "disconnecting";
    if (input.phase === "idle")
        return "disconnected";
    if (input.phase === "checking")
        return "checking";
    return "preparing";
}

var stateTexts = {
    connected: "已连接",
    disconnecting: "正在断开连接…",
    disconnected: "未连接",
    checking: "正在核对最新套餐…",
    preparing: "正在准备连接…"
};

function diagnosticLabel(state) {
    return stateTexts.hasOwnProperty(state) ? stateTexts[state] : stateTexts.disconnected;
}

function isoTime(time) {
    return isTime(time) ? new Date(time).toISOString() : "";
}

function textOf(value) {
    return typeof value === "string" ? value : "";
}

// The snapshot the help page renders. input: version, now (wall ms),
// connected, endAction, phase, country, mode, trafficMode, routeNode,
// routeProtocol, errorCode, failurePhase, failureCode, failureTime,
// timings (per-phase milliseconds of the last attempt).
function captureDiagnostic(input) {
    var timings = isPlainObject(input.timings) ? input.timings : {};
    return {
        version: textOf(input.version),
        time: isoTime(input.now),
        state: diagnosticState(input),
        country: textOf(input.country),
        transport: textOf(input.mode),
        routing: input.trafficMode === "global" ? "global" : "smart",
        rules: rulesVersion,
        node: textOf(input.routeNode),
        protocol: textOf(input.routeProtocol),
        error: textOf(input.errorCode) || "NONE",
        lastFailurePhase: textOf(input.failurePhase),
        lastFailureCode: textOf(input.failureCode) || "NONE",
        lastFailureTime: textOf(input.failureTime),
        phaseTimings: timings
    };
}
