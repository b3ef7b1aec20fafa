.pragma library

// The plan surface's rules that need no state: how an entitlement is
// described against the server-corrected clock, what a plan code is worth,
// whether a price catalogue may be shown, and what a website hand-off reply
// must hold. KyPlans.qml runs the reads; a test calls these alone.

// Source texts; the caller words them in the window's language.
var texts = {
    loading: "正在读取套餐…",
    readFailed: "套餐读取失败，请刷新",
    none: "暂无有效套餐",
    expiryInvalid: "到期时间无效，请刷新",
    expired: "套餐已到期",
    inactive: "套餐未生效",
    timesInvalid: "套餐时间无效，请刷新",
    scheduled: "套餐尚未开始",
    unlimited: "永久有效",
    underMinute: "不足 1 分钟",
    expiring: "即将到期",
    remaining: "剩余使用时间",
    staleReply: "套餐读取失败，可点击刷新",
    staleNote: "暂未同步，显示上次套餐信息",
    expiryLine: "\n到期时间：",
    devices: "已登记设备：",
    noDevices: "—",
    orders: "当前套餐权益",
    ordersNote: "这里只显示当前服务权益，不代表付款订单或自动续费状态。"
};

// English texts the surface shows through kyTr.
var english = {
    catalogueFailed: "We could not load current prices. You can view plans on our website.",
    cardDescription: "Subscribe to a VIP plan. No speed or data caps.",
    currentPlan: "Your current VIP plan",
    unavailable: "Unavailable",
    opening: "Opening…",
    subscribe: "Subscribe to VIP plan",
    signInToSubscribe: "Sign in to subscribe.",
    verifyFailed: "Could not verify your subscription. Please retry.",
    handoffFailed: "Could not open your subscription. Please retry.",
    checkoutFailed: "Could not open in-app payment. Please retry.",
    checkoutUnsupportedHost: "In-app payment is not available in this session. Please subscribe on our website.",
    checkoutRuntimeMissing: "In-app payment needs the embedded browser runtime, which is not installed. "
                            + "Please subscribe on our website.",
    awaitingReturn: "Subscription page opened. Return here to sync.",
    syncing: "Syncing your subscription…",
    refreshing: "Refreshing…",
    pricesFailed: "Could not refresh prices.",
    refreshIncomplete: "Refresh incomplete. Check your network and retry.",
    refreshed: "Prices and subscription are up to date.",
    ordersLoading: "Loading your active subscription…",
    ordersInvalid: "Could not load your active subscription. Close and try again.",
    ordersUnverified: "Could not verify the current plan. Please retry.",
    ordersStale: "The subscription could not be refreshed. Close and retry.",
    ordersNone: "No active VIP subscription.",
    ordersPlan: "Your subscription: ",
    ordersValid: "Valid until: ",
    ordersLocal: " (local time)",
    close: "Close",
    websiteFailed: "Could not continue your website account. Please retry shortly."
};

var planReuseMs = 15000;
var catalogueReuseMs = 60000;
var planRefreshMs = 300000;
var warningSeconds = 259200;
var maximumCataloguePlans = 20;
var handoffSeconds = 90;

// The plan codes the catalogue knows, with their months.
var catalogueCodes = { "ky_1m": 1, "ky_3m": 3, "ky_6m": 6, "ky_12m": 12, "ky_24m_web": 24 };
var namedMonths = { "monthly": 1, "quarterly": 3, "yearly": 12 };

function own(object, key) {
    return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
}

function isObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
}

// The month count of any plan code; 0 when it names none.
function vipMonths(code) {
    if (typeof code !== "string")
        return 0;
    var match = /^ky_(1|3|6|12|24)m(?:_web|_apple)?$/.exec(code);
    if (match)
        return Number(match[1]);
    return own(namedMonths, code) ? namedMonths[code] : 0;
}

function daysInMonth(year, month) {
    return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

// Milliseconds of an instant written with "Z" (either case) or a ±hh:mm
// offset; NaN for anything else, a local time without zone included.
function instantMs(value) {
    if (typeof value !== "string")
        return NaN;
    var m = /^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?([Zz]|([+-])(\d{2}):(\d{2}))$/
            .exec(value);
    if (!m)
        return NaN;
    var year = Number(m[1]), month = Number(m[2]), day = Number(m[3]);
    var hour = Number(m[4]), minute = Number(m[5]), second = m[6] ? Number(m[6]) : 0;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
            || second > 59)
        return NaN;
    var offset = 0;
    if (m[9]) {
        var offsetHours = Number(m[10]), offsetMinutes = Number(m[11]);
        if (offsetHours > 23 || offsetMinutes > 59)
            return NaN;
        offset = (offsetHours * 60 + offsetMinutes) * 60000 * (m[9] === "-" ? -1 : 1);
    }
    var fraction = m[7] ? Math.floor(Number("0." + m[7]) * 1000) : 0;
    return Date.UTC(year, month - 1, day, hour, minute, second, fraction) - offset;
}

function pad(value) {
    return (value < 10 ? "0" : "") + String(value);
}

// The plan view: state, title (a source text), countdown, days, hours,
// minutes, expiry (local time text), warning and stale. `formatTime`
// (instant) gives the local time text.
function describePlan(subscription, loaded, stale, now, formatTime) {
    var view = { state: "", title: "", countdown: false, days: "", hours: "", minutes: "", expiry: "",
                 warning: false, stale: stale === true };
    function ended(state, title) {
        view.state = state;
        view.title = title;
        return view;
    }
    if (!loaded)
        return view.stale ? ended("error", texts.readFailed) : ended("loading", texts.loading);
    if (!isObject(subscription))
        return ended("none", texts.none);
    var expiresAt = own(subscription, "expires_at") ? subscription.expires_at : null;
    var expiry = expiresAt === null ? NaN : instantMs(expiresAt);
    if (expiresAt !== null && isNaN(expiry))
        return ended("error", texts.expiryInvalid);
    if (expiresAt !== null)
        view.expiry = formatTime ? String(formatTime(expiresAt)) : String(expiresAt);
    if (expiresAt !== null && expiry <= now) {
        view.warning = true;
        view.countdown = true;
        view.days = "0";
        view.hours = "00";
        view.minutes = "00";
        return ended("expired", texts.expired);
    }
    if (subscription.status !== "active")
        return ended("inactive", texts.inactive);
    var startsAt = own(subscription, "starts_at") ? subscription.starts_at : null;
    if (startsAt !== null) {
        var start = instantMs(startsAt);
        if (isNaN(start) || (expiresAt !== null && start >= expiry))
            return ended("error", texts.timesInvalid);
        if (start > now)
            return ended("scheduled", texts.scheduled);
    }
    if (expiresAt === null)
        return ended("unlimited", texts.unlimited);
    var seconds = Math.floor((expiry - now) / 1000);
    view.countdown = true;
    view.days = String(Math.floor(seconds / 86400));
    view.hours = pad(Math.floor((seconds % 86400) / 3600));
    view.minutes = pad(Math.floor((seconds % 3600) / 60));
    view.warning = seconds < warningSeconds;
    if (seconds < 60)
        return ended("active", texts.underMinute);
    return ended("active", view.warning ? texts.expiring : texts.remaining);
}

// Whether the view's title names the time left ("Time remaining",
// "Expiring soon"): a line that shows it shows the countdown with it.
function titleCountsDown(view) {
    return view.countdown === true && view.state === "active"
            && (view.title === texts.remaining || view.title === texts.expiring);
}

// The identity of an entitlement: what must change for a purchase to count
// as arrived.
function entitlementIdentity(subscription) {
    if (!isObject(subscription))
        return "none";
    function textOr(value, fallback) {
        return typeof value === "string" ? value : fallback;
    }
    return JSON.stringify([textOr(subscription.plan, ""), textOr(subscription.status, ""),
                           own(subscription, "starts_at") && subscription.starts_at !== null
                               ? String(subscription.starts_at) : null,
                           own(subscription, "expires_at") && subscription.expires_at !== null
                               ? String(subscription.expires_at) : null]);
}

// Whether an entitlement reply has the shape every reader needs: a
// "subscription" member that is null or an object.
function hasSubscriptionMember(reply) {
    return isObject(reply) && own(reply, "subscription")
            && (reply.subscription === null || isObject(reply.subscription));
}

// A contradictory reply: "active" disagrees with the subscription held.
function isContradictory(reply) {
    var active = reply.active === true;
    return active !== (reply.subscription !== null);
}

function wholeNumber(value, fallback) {
    return typeof value === "number" && isFinite(value) && Math.floor(value) === value && value >= 0 ? value
                                                                                                       : fallback;
}

// The server's time in a "Date" header; NaN when there is none that parses.
function headerTime(date) {
    if (typeof date !== "string" || date.length === 0 || date.length > 64)
        return NaN;
    var m = /^[A-Za-z]{3}, (\d{2}) ([A-Za-z]{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}) GMT$/.exec(date.trim());
    if (!m)
        return NaN;
    var month = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"].indexOf(m[2]);
    if (month < 0)
        return NaN;
    return instantMs(m[3] + "-" + pad(month + 1) + "-" + m[1] + "T" + m[4] + ":" + m[5] + ":" + m[6] + "Z");
}

// The price catalogue, validated whole: { ok, plans, enabled }. One bad
// entry rejects everything.
function validateCatalog(reply) {
    var rejected = { ok: false, plans: [], enabled: false };
    if (!isObject(reply) || reply.currency !== "usd" || !Array.isArray(reply.plans)
            || reply.plans.length > maximumCataloguePlans)
        return rejected;
    var plans = [];
    var seen = {};
    for (var i = 0; i < reply.plans.length; ++i) {
        var entry = reply.plans[i];
        if (!isObject(entry))
            return rejected;
        var code = entry.code;
        if (typeof code !== "string" || !own(catalogueCodes, code) || own(seen, code))
            return rejected;
        seen[code] = true;
        var amount = entry.amount_cents;
        if (typeof amount !== "number" || !isFinite(amount) || Math.floor(amount) !== amount || amount < 1
                || amount > 10000000)
            return rejected;
        var perUnit = entry.interval === "month" ? 1 : (entry.interval === "year" ? 12 : 0);
        var count = entry.interval_count;
        if (perUnit === 0 || typeof count !== "number" || !isFinite(count) || count * perUnit !== catalogueCodes[code])
            return rejected;
        plans.push({ code: code, amountCents: amount, months: catalogueCodes[code] });
    }
    plans.sort(function(a, b) { return a.months - b.months; });
    return { ok: true, plans: plans, enabled: reply.website_checkout_enabled === true };
}

// "USD $" and the amount with two decimals.
function priceText(amountCents) {
    var cents = Math.round(Number(amountCents));
    return "USD $" + Math.floor(cents / 100) + "." + pad(cents % 100);
}

// The language part of a website address: "" for English, "zh-hant/" for
// Traditional Chinese, else the code and "/".
function languagePath(language) {
    if (language === "en")
        return "";
    if (language === "zh-Hant")
        return "zh-hant/";
    return language + "/";
}

var websitePages = ["", "features/", "contact/", "privacy/", "terms/", "support/"];

// A page of the web site, or "" for a page it does not name.
function websiteUrl(origin, page, language) {
    if (websitePages.indexOf(page) < 0)
        return "";
    return origin + "/" + languagePath(language) + page + "?ky_locale=" + language;
}

// The embedded checkout's address of a plan: the one-use ticket travels only
// in the fragment, which never reaches a server.
function billingAddress(origin, code, language, ticket) {
    return origin + "/" + languagePath(language) + "billing/?plan=" + code + "&ky_locale=" + language
            + "&ky_surface=client#ky_handoff=" + ticket;
}

// A desktop hand-off reply the purchase may use: its ticket, or "".
function handoffTicket(status, reply) {
    if (status !== 200 || !isObject(reply) || reply.expires_in !== handoffSeconds || !isHandoffTicket(reply.ticket))
        return "";
    return reply.ticket;
}

function isHandoffTicket(value) {
    return typeof value === "string" && /^[A-Za-z0-9_-]{43}$/.test(value);
}

// The signed-in website address a desktop-open reply allows, or "" when the
// reply is not exactly the one asked for.
function websiteOpenAddress(status, reply, address, language) {
    if (status !== 200 || !isObject(reply) || reply.intent !== "website" || reply.locale !== language
            || reply.url !== address || reply.expires_in !== handoffSeconds || !isHandoffTicket(reply.ticket))
        return "";
    return address + "#ky_website_open=" + reply.ticket;
}

// The words for a checkout environment that cannot host the checkout;
// empty when it can ("available").
function checkoutBlockedText(environment) {
    if (environment === "available")
        return ""
    return environment === "unsupported-host" ? english.checkoutUnsupportedHost : english.checkoutRuntimeMissing
}
