import QtQuick
import QtTest
import "qrc:/ui/qml/lib/KyLocalesData.js" as Data
import "qrc:/ui/qml/lib/KyText.js" as KyText
import "qrc:/ui/qml/lib/KyAccountRules.js" as KyRules
import "qrc:/ui/qml/lib/KyConnectRules.js" as KyConnectRules
import "qrc:/ui/qml/lib/KyReceiptRules.js" as KyReceipts

// Every page of the window, in every language it offers, draws that
// language: no text stays in the English or Chinese source, place names are
// CLDR's in the page's language, no text runs outside its card, and where
// the layout is mirrored (Arabic, Persian) the texts are too. One window
// signed in against the backend stubs (and one signed out) switch language
// live; screenshots in English, Chinese and Arabic are kept for review.
// The dialog and error states of the device removal, the account deletion,
// the e-mail codes and the account's other steps are reached against the
// stubs answering each status, and checked the same way.
TestCase {
    id: testCase
    name: "WindowLanguages"
    when: windowShown

    readonly property var languages: ["en", "zh", "zh-Hant", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko",
                                      "pt", "ru", "th", "tr", "vi"]
    readonly property var screenshotLanguages: ["en", "zh", "ar"]
    // The states are kept in Arabic only: a state is one view, and the
    // mirrored one is the one to look at.
    readonly property string stateScreenshotLanguage: "ar"
    // Written without Latin letters: there a Latin word is English.
    readonly property var nonLatinLanguages: ["zh", "zh-Hant", "ar", "fa", "hi", "ja", "ko", "ru", "th"]
    readonly property var mirroredLanguages: ["ar", "fa"]

    // The account's own data, drawn as it is in every language.
    readonly property string email: "walker@example.org"
    readonly property string accountCode: "KY7WALKER"
    readonly property string password: "correct-horse-battery"
    // This computer's own row (the shell's installation id), a named one, an
    // inactive one and one without a name.
    readonly property string thisDevice: "windows-" + SettingsController.getInstallationUuid()
    readonly property string otherDevice: "dev-walker-desk"
    readonly property var devices: [
        { device_id: thisDevice, device_name: "Walker laptop", status: "active",
          last_online: "2025-05-02T08:30:00Z" },
        { device_id: otherDevice, device_name: "Walker desk", status: "active",
          last_online: "2025-05-01T10:00:00Z" },
        { device_id: "dev-walker-travel", device_name: "Walker travel", status: "inactive", last_online: "" },
        { device_id: "dev-walker-spare", device_name: "", status: "disabled", last_online: "" }
    ]
    // The candidate routes, each with where CLDR names its place: a time
    // zone's city, a region, or (no CLDR name) the translation data's row.
    readonly property var routes: [
        { node: "SG01", country: "SG", city: "Singapore", zone: "Asia/Singapore" },
        { node: "JP01", country: "JP", city: "Tokyo", zone: "Asia/Tokyo" },
        { node: "GB01", country: "GB", city: "London", zone: "Europe/London" },
        { node: "US01", country: "US", city: "New York", zone: "America/New_York" },
        { node: "HK01", country: "HK", city: "Hong Kong", region: "HK" },
        { node: "US02", country: "US", city: "Silicon Valley" }
    ]
    // Data of the run that a page shows as it is, and "USD" of the prices,
    // which the cards write in every language.
    readonly property var dataTexts: [email, accountCode, SettingsController.getAppVersion(), "USD"].concat(
        devices.map(function(device) { return device.device_id }),
        devices.map(function(device) { return device.device_name }).filter(function(name) { return name.length > 0 }),
        routes.map(function(route) { return route.node }))

    // Data a state shows beside the account's own (references, codes).
    property var stateData: []
    property var signedOutWindow: null
    property var signedInWindow: null
    property var chineseSources: ({})
    property var englishSources: ({})
    // What each page draws in English, by the text's place in the window:
    // the text and the side of its line it keeps to.
    property var englishTexts: ({})

    // ---- The windows and the account ----

    function reply(object) {
        return [{ status: 200, body: JSON.stringify(object), headers: [["Content-Type", "application/json"]] }]
    }

    function scriptBackend() {
        const expires = "2099-01-01T00:00:00Z"
        BackendStubs.script("api", "POST", "/api/login", reply({ token: "tok-languages",
                                                                  user: { email: email, account_code: accountCode } }))
        BackendStubs.script("api", "GET", "/api/me", reply({ email: email, status: "active" }))
        BackendStubs.script("api", "GET", "/api/client-capabilities", reply({
            logout: true, password_change: true, device_rename: true, user_device_release: true, feedback: true }))
        BackendStubs.script("api", "GET", "/api/entitlement", reply({
            active: true, active_devices: 2,
            subscription: { plan: "ky_12m", status: "active", starts_at: "2025-01-01T00:00:00Z",
                            expires_at: expires, max_devices: 5 } }))
        const plan = function(code, cents, interval, count) {
            return { code: code, amount_cents: cents, interval: interval, interval_count: count }
        }
        BackendStubs.script("website", "GET", "/api/website/plans", reply({
            currency: "usd", website_checkout_enabled: true,
            plans: [plan("ky_1m", 999, "month", 1), plan("ky_3m", 2499, "month", 3), plan("ky_6m", 4499, "month", 6),
                    plan("ky_12m", 7999, "year", 1), plan("ky_24m_web", 9900, "month", 24)] }))
        BackendStubs.script("api", "GET", "/api/devices", reply(devices))
        BackendStubs.script("api", "POST", "/api/devices", reply({ ok: true }))
        BackendStubs.script("api", "GET", "/api/connect-candidates", reply({
            candidates: routes.map(function(route) {
                return { node: route.node, country: route.country, city: route.city, protocol: "xray-reality",
                         transport: "tcp" }
            }) }))
    }

    function makeWindow() {
        const component = Qt.createComponent("qrc:/ui/qml/main2.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = component.createObject(testCase)
        verify(window)
        window.show()
        tryVerify(function() { return window.kySurfaceReady && window.kyPastFirstFrame }, 10000)
        return window
    }

    function account(window) {
        return findChild(window, "kyAccount")
    }

    function initTestCase() {
        if (BackendStubs.unavailable.length > 0) {
            if (BackendStubs.required)
                fail("the backend stubs cannot start: " + BackendStubs.unavailable)
            skip("the backend stubs cannot start: " + BackendStubs.unavailable)
        }
        collectSources()
        scriptBackend()
        // A saved choice of location and route, as the lab leaves it.
        ShellMocks.connection.stored = { country: "SG", node: "SG01" }
        signedOutWindow = makeWindow()
        signedInWindow = makeWindow()
        const signingIn = account(signedInWindow)
        signingIn.kyLoginInput = email
        signingIn.kyPasswordInput = password
        signingIn.kyLogin(false)
        tryVerify(function() { return signedInWindow.kySignedIn }, 20000, "signed in")
        const plans = findChild(signedInWindow, "kyPlans")
        signedInWindow.kyOpenPlanPage()
        tryVerify(function() { return plans.kyPlanLoaded && plans.kyCatalog.length === 5 }, 20000, "plans read")
        const locations = findChild(signedInWindow, "kyLocations")
        locations.kyRequestNodePicker()
        tryVerify(function() { return locations.kyNodesLoaded && locations.kyNodes.length === routes.length }, 20000,
                  "routes read")
        signingIn.kyDeviceFlow.kyLoadDevices()
        tryVerify(function() { return signingIn.kyDeviceFlow.kyLoaded }, 20000, "devices read")
        signedInWindow.kyOpenPage("home")
        englishTexts = drawnInEnglish()
    }

    function cleanupTestCase() {
        for (const window of [signedOutWindow, signedInWindow]) {
            if (window)
                window.destroy()
        }
    }

    // ---- The source texts ----

    // Every Simplified Chinese source and every English text of the tables.
    function collectSources() {
        const chinese = {}
        const english = {}
        for (const source in Data.bridge) {
            chinese[source] = true
            english[Data.bridge[source]] = true
        }
        for (const language in Data.catalogues) {
            for (const key in Data.catalogues[language])
                english[key] = true
        }
        const rows = function(value) {
            if (value === null || typeof value !== "object")
                return
            if (typeof value.zh === "string")
                chinese[value.zh] = true
            if (typeof value.en === "string")
                english[value.en] = true
            for (const key in value)
                rows(value[key])
        }
        rows(Data.fixed)
        rows(Data.keyed)
        delete english[""]
        delete chinese[""]
        chineseSources = chinese
        englishSources = english
    }

    // ---- The pages ----

    // Each page with the window that shows it and how it is reached.
    function pages() {
        const signedOut = signedOutWindow
        const signedIn = signedInWindow
        return [
            { name: "signin", window: signedOut, show: function() { account(signedOut).kyRegisterMode = false
                                                                    signedOut.kyOpenPage("home") } },
            { name: "register", window: signedOut, show: function() { account(signedOut).kyRegisterMode = true
                                                                      signedOut.kyOpenPage("home") } },
            { name: "recovery", window: signedOut, show: function() { account(signedOut).kyRegisterMode = false
                                                                      signedOut.kyOpenPage("recovery") } },
            { name: "home", window: signedIn, show: function() { selectNode(signedIn, "SG01")
                                                                 signedIn.kyOpenPage("home") } },
            // A saved route the backend no longer offers: its country.
            { name: "home-route-gone", window: signedIn, show: function() { selectNode(signedIn, "SG99")
                                                                            signedIn.kyOpenPage("home") },
              done: function() { selectNode(signedIn, "SG01") } },
            { name: "settings", window: signedIn, show: function() { signedIn.kyOpenPage("settings") } },
            { name: "plan", window: signedIn, show: function() { signedIn.kyOpenPage("plan") } },
            { name: "routes", window: signedIn, show: function() { signedIn.kyOpenPage("routes") } },
            { name: "details", window: signedIn, show: function() { signedIn.kyOpenPage("details") } },
            { name: "usage", window: signedIn, show: function() { signedIn.kyOpenPage("usage") } },
            { name: "devices", window: signedIn, show: function() { signedIn.kyOpenPage("devices") } },
            { name: "password", window: signedIn, show: function() { signedIn.kyOpenPage("password") } },
            { name: "email", window: signedIn, show: function() { signedIn.kyOpenPage("email") } },
            { name: "deletion", window: signedIn, show: function() { signedIn.kyOpenPage("deletion") } },
            { name: "help", window: signedIn, show: function() { signedIn.kyOpenPage("help") } },
            { name: "language", window: signedIn, show: function() { signedIn.kyOpenPage("language") } }
        ]
    }

    function selectNode(window, node) {
        const selected = account(window)
        selected.kyNode = node
        selected.kyCountry = "SG"
    }

    // ---- What a page draws ----

    function isText(item) {
        return item.hasOwnProperty("truncated") && item.hasOwnProperty("elide")
                && item.hasOwnProperty("effectiveHorizontalAlignment")
    }

    // Every drawn text with its place in the window: the child indexes
    // from the surface down, the same in every language.
    function drawnTexts(item, path, found) {
        if (!item || !item.visible || item.opacity === 0)
            return found
        if (isText(item) && String(item.text).trim().length > 0)
            found.push({ item: item, path: path })
        for (let i = 0; i < item.children.length; ++i)
            drawnTexts(item.children[i], path + "/" + i, found)
        return found
    }

    function surfaceOf(window) {
        return findChild(window.contentItem, "surfaceLoader").item
    }

    // Every page's texts in English, by page and place.
    function drawnInEnglish() {
        const texts = {}
        for (const window of [signedOutWindow, signedInWindow])
            window.kyChooseLanguage("en")
        for (const page of pages()) {
            page.show()
            drawn(page.window)
            texts[page.name] = textsOf(surfaceOf(page.window))
            if (page.done)
                page.done()
        }
        return texts
    }

    // The texts under an item by their place, with the side each keeps to.
    function textsOf(root) {
        const texts = {}
        for (const text of drawnTexts(root, "", []))
            texts[text.path] = { text: String(text.item.text), side: sideOf(text.item) }
        return texts
    }

    function within(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    function isPlain(colour) {
        return colour === undefined || colour === null || colour.a === 0
    }

    function drawsCard(rectangle) {
        return rectangle && rectangle.visible && rectangle.hasOwnProperty("radius") && rectangle.radius > 0
                && (!isPlain(rectangle.color) || (rectangle.border.width > 0 && !isPlain(rectangle.border.color)))
    }

    // The card a text is drawn on: the nearest control whose background is
    // a card, or a card rectangle; null when it stands on the page.
    function cardOf(text) {
        for (let at = text.parent; at; at = at.parent) {
            if (at.hasOwnProperty("background") && drawsCard(at.background))
                return at
            if (drawsCard(at))
                return at
        }
        return null
    }

    // The rectangle a text's glyphs take, in its own coordinates.
    function paintedBox(text) {
        const innerWidth = text.width - text.leftPadding - text.rightPadding
        const innerHeight = text.height - text.topPadding - text.bottomPadding
        let x = text.leftPadding
        const alignment = text.effectiveHorizontalAlignment
        if (alignment === Text.AlignRight)
            x += innerWidth - text.contentWidth
        else if (alignment === Text.AlignHCenter)
            x += (innerWidth - text.contentWidth) / 2
        let y = text.topPadding
        if (text.verticalAlignment === Text.AlignBottom)
            y += innerHeight - text.contentHeight
        else if (text.verticalAlignment === Text.AlignVCenter)
            y += (innerHeight - text.contentHeight) / 2
        return { x: x, y: y, width: text.contentWidth, height: text.contentHeight }
    }

    // A text whose rows read left to right in every language: text fields
    // and the language list keep their direction by design.
    function keepsDirection(text, page) {
        if (page === "language")
            return true
        for (let at = text.parent; at; at = at.parent) {
            if (at.hasOwnProperty("placeholderText") && at.hasOwnProperty("echoMode"))
                return true
        }
        return false
    }

    // The side of the line a text's glyphs keep to: the room its holder
    // gives it, less the glyphs, falls on the other side. "start" (left),
    // "end" (right), "full" (the glyphs fill the line) or "" (centred, or
    // no room to tell).
    function sideOf(text) {
        const holder = text.parent
        if (!holder)
            return ""
        const box = paintedBox(text)
        const at = text.mapToItem(holder, box.x, box.y, box.width, box.height)
        const before = at.x
        const after = holder.width - at.x - at.width
        if (before + after < 4)
            return "full"
        if (before + 2 < after)
            return "start"
        if (after + 2 < before)
            return "end"
        return ""
    }

    // The text without the data it carries and the words that stand
    // unchanged in the language.
    function withoutData(value, language) {
        let rest = value
        const words = dataTexts.concat(stateData, PageOracle.sameWords(language))
        words.sort(function(a, b) { return b.length - a.length })
        for (const word of words)
            rest = rest.split(word).join(" ")
        return rest
    }

    readonly property var han: /[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]/
    readonly property var latinWord: /[A-Za-z]{2,}/

    // Why a drawn text is not in the language; "" when it is. `english` is
    // what the same place draws in English.
    function sourceLeak(value, english, language) {
        const trimmed = value.trim()
        if (language !== "en" && englishSources[trimmed] === true && !PageOracle.sameAllowed(trimmed, language))
            return "English source"
        if (language !== "en" && value === english && !PageOracle.sameAllowed(trimmed, language)
                && latinWord.test(withoutData(trimmed, language)))
            return "drawn as in English"
        if (language === "ja" && chineseSources[trimmed] === true && !PageOracle.japaneseAsSource(trimmed))
            return "Chinese source"
        if (language === "zh-Hant" && chineseSources[trimmed] === true && KyText.traditional(trimmed) !== trimmed)
            return "Simplified Chinese source"
        const rest = withoutData(trimmed, language)
        if (["zh", "zh-Hant", "ja"].indexOf(language) < 0 && han.test(rest))
            return "Chinese text"
        if (nonLatinLanguages.indexOf(language) >= 0 && latinWord.test(rest))
            return "Latin text"
        return ""
    }

    // The zeros of the digit blocks a window could draw: ASCII, Arabic-Indic,
    // extended Arabic-Indic (Persian), Devanagari, Bengali, Thai, full width.
    readonly property var digitZeros: [0x30, 0x660, 0x6f0, 0x966, 0x9e6, 0xe50, 0xff10]

    // Numbers are written in the language's digits, as CLDR has them; data
    // (ids, names, versions) keeps its own.
    function foreignDigits(value, language) {
        const zero = PageOracle.zeroDigit(language).charCodeAt(0)
        const rest = withoutData(value, language)
        for (let i = 0; i < rest.length; ++i) {
            const c = rest.charCodeAt(i)
            for (const other of digitZeros) {
                if (other !== zero && c >= other && c <= other + 9)
                    return true
            }
        }
        return false
    }

    // Letters of the right-to-left scripts (Arabic's digits are numbers).
    readonly property var rightToLeftLetter: /[\u0590-\u05ff\u0620-\u064a\u066e-\u06d5\u06fa-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/
    readonly property string popDirectionalIsolate: "\u2069"

    function isolated(value, at, length) {
        return at > 0 && "\u2066\u2067\u2068".indexOf(value.charAt(at - 1)) >= 0
                && value.charAt(at + length) === popDirectionalIsolate
    }

    // In a line of right-to-left words, the data a line carries (ids, names,
    // versions) stands in an isolate of its own, so that it keeps its order
    // and the line reads in the language's order. The first data left loose.
    function looseData(value, data) {
        if (!rightToLeftLetter.test(withoutData(value, "")))
            return ""
        for (const word of data) {
            for (let at = value.indexOf(word); at >= 0; at = value.indexOf(word, at + word.length)) {
                if (!isolated(value, at, word.length))
                    return word
            }
        }
        return ""
    }

    readonly property string backChevron: "\u2039"
    readonly property string forwardChevron: "\u203a"

    // A chevron points the reading way: back points to the line's start and
    // forward to its end, so in a mirrored language the glyph drawn is the
    // other one. "" when the text draws none or the right one.
    function chevronFault(text, language) {
        const value = String(text.text)
        const meant = value.indexOf(backChevron) >= 0 ? backChevron
                                                       : (value.indexOf(forwardChevron) >= 0 ? forwardChevron : "")
        if (meant.length === 0)
            return ""
        const mirrored = mirroredLanguages.indexOf(language) >= 0
        const expected = mirrored ? (meant === backChevron ? forwardChevron : backChevron) : meant
        const drawn = PageOracle.drawnChevron(value, text.font)
        if (drawn === expected)
            return ""
        return (meant === backChevron ? "back" : "forward") + " chevron drawn pointing "
                + (drawn === backChevron ? "left" : "right")
    }

    // The place texts of a page with the names they must show.
    function expectedPlaces(window, page, language) {
        const places = []
        if (page === "routes") {
            const locations = findChild(window, "kyLocations")
            for (const entry of locations.kyRouteList) {
                const row = findChild(window.contentItem, "routeRow_" + entry.name)
                verify(row, entry.name)
                places.push({ item: findChild(row, "routeLocation"), name: placeName(entry, language),
                              what: entry.name })
            }
        }
        if (page === "details") {
            const row = findChild(window.contentItem, "detailsRow")
            places.push({ item: findChild(row, "detailsValue"), name: placeName(routes[0], language),
                          what: "details location" })
        }
        if (page === "home" || page === "home-route-gone") {
            const home = findChild(window.contentItem, "homeLocation")
            const entry = page === "home" ? routes[0] : { country: "SG", placeholder: true }
            places.push({ item: findChild(home, "menuChoiceDescription"), name: placeName(entry, language),
                          what: "home location" })
        }
        return places
    }

    // CLDR's name of a route's place in the language (English where CLDR has
    // none), or the translation data's for a place CLDR does not name.
    function placeName(entry, language) {
        if (entry.placeholder)
            return PageOracle.regionName(entry.country, language)
        const route = routes.filter(function(known) { return known.city === entry.city })[0]
        if (route.zone)
            return PageOracle.cityName(route.zone, language)
        if (route.region)
            return language === "en" ? route.city : PageOracle.regionName(route.region, language)
        const row = Data.fixed.cities[route.city]
        if (row === undefined)
            return route.city
        return row[language] !== undefined ? row[language] : row.en
    }

    // Every fault of one page in one language; `view` is what is walked (the
    // surface, or a dialog over it) with what it drew in English.
    function pageFaults(window, page, language, view) {
        const faults = []
        const surface = view ? view.root : surfaceOf(window)
        const column = findChild(window.contentItem, "pageColumn")
        const english = view ? view.english : englishTexts[page]
        const places = view ? view.places : expectedPlaces(window, page, language)
        for (const place of places) {
            if (!place.item)
                faults.push("no place text for " + place.what)
            else if (place.item.text !== place.name)
                faults.push("place " + place.what + " drawn \"" + place.item.text + "\", in " + language + " \""
                            + place.name + "\"")
        }
        const placeItems = places.map(function(place) { return place.item })
        // The language page names each language in that language.
        const ownNames = page === "language" ? window.kyLanguageNames.slice(1) : []
        const mirrored = mirroredLanguages.indexOf(language) >= 0
        for (const drawnText of drawnTexts(surface, "", [])) {
            const text = drawnText.item
            const value = String(text.text)
            const checked = placeItems.indexOf(text) < 0 && ownNames.indexOf(value) < 0
            const inEnglish = english[drawnText.path] || { text: "", side: "" }
            const leak = checked ? sourceLeak(value, inEnglish.text, language) : ""
            if (leak.length > 0)
                faults.push(leak + ": \"" + value + "\"")
            if (checked && foreignDigits(value, language))
                faults.push("digits not of " + language + " (" + PageOracle.zeroDigit(language) + "): \"" + value + "\"")
            const loose = mirrored ? looseData(value, dataTexts.concat(stateData)) : ""
            if (loose.length > 0)
                faults.push("\"" + loose + "\" not isolated: \"" + value + "\"")
            const chevron = chevronFault(text, language)
            if (chevron.length > 0)
                faults.push(chevron + ": \"" + value + "\"")
            // Glyphs keep clear of their card's border; cards keep to the page.
            const box = paintedBox(text)
            const card = cardOf(text)
            const pageItem = within(text, column) ? column : surface
            const frame = card ? card : pageItem
            const inset = card ? 2 : -1
            const at = text.mapToItem(frame, box.x, box.y, box.width, box.height)
            const outside = at.x < inset || at.x + at.width > frame.width - inset
                    || (card !== null && (at.y < inset || at.y + at.height > frame.height - inset))
            if (outside)
                faults.push("outside its " + (card ? "card" : "page") + ": \"" + value + "\"")
            if (card) {
                const cardAt = card.mapToItem(pageItem, 0, 0, card.width, card.height)
                if (cardAt.x < -1 || cardAt.x + cardAt.width > pageItem.width + 1)
                    faults.push("its card outside the page: \"" + value + "\"")
            }
            // Mirrored, a text keeps to the other side of its line than in English.
            if (!mirrored || keepsDirection(text, page) || inEnglish.side === "" || inEnglish.side === "full")
                continue
            const side = sideOf(text)
            if (side !== "full" && side !== (inEnglish.side === "start" ? "end" : "start"))
                faults.push("not mirrored (" + (side.length > 0 ? "at the " + side : "centred") + " as in English): \""
                            + value + "\"")
        }
        return faults
    }

    // A frame of the window as it is now: layouts and positioners are done.
    function drawn(window) {
        return grabImage(window.contentItem)
    }

    // The page from its top to its end, a screenshot a window height.
    function screenshots(window, page, language) {
        const column = findChild(window.contentItem, "pageColumn")
        const flick = column.parent.parent
        let shot = 0
        for (let y = 0; ; y += flick.height) {
            flick.contentY = Math.min(y, Math.max(0, flick.contentHeight - flick.height))
            drawn(window).save(ScreenshotFolder + "/languages-" + language + "-" + page + "-" + shot + ".png")
            ++shot
            if (y + flick.height >= flick.contentHeight)
                break
        }
        flick.contentY = 0
    }

    // ---- The dialog and error states ----

    function deviceFlow() {
        return account(signedInWindow).kyDeviceFlow
    }

    function deletionFlow() {
        return account(signedInWindow).kyDeletionFlow
    }

    // The request id the shell's stand-in hands out next.
    function nextRequestId() {
        return "req-" + (ShellMocks.connection.requestIds + 1)
    }

    readonly property string challengeId: "Ab3dE6gH0123456789abcdef0123456789"
    readonly property string reference: challengeId.substring(0, 8)
    readonly property string ticket: "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"

    function codeReply() {
        return reply({ challenge_id: challengeId, expires_in: 300, request_reference: reference })
    }

    function failure(status) {
        return [{ status: status, body: "{}", headers: [["Content-Type", "application/json"]] }]
    }

    function releaseReply(requestId, fields) {
        return reply(Object.assign({ device_id: otherDevice, request_id: requestId }, fields))
    }

    function deletionReply(requestId, fields) {
        return reply(Object.assign({ request_id: requestId, login_sessions_revoked: true }, fields))
    }

    readonly property var completedRemoval: ({ status: "completed", seat_released: true, node_revocation: "completed" })
    readonly property var completedDeletion: ({ status: "completed", vpn_access_revoked: true,
                                                personal_profile_erased: true })
    // Another account's deletion, left open on this computer.
    readonly property var otherReceipt: ({ version: 1, request_id: "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
                                           owner: "KY-OTHER", token: "tok-other", state: "accepted" })

    // The other device's removal, answered with `answer` for its fresh id.
    function removeOther(answer) {
        BackendStubs.script("api", "POST", "/api/devices/" + otherDevice + "/release", answer(nextRequestId()))
        deviceFlow().kyReleaseDevice(otherDevice, false)
    }

    // A removal answered as the rule table classifies it: Qt's HTTP stack
    // reports a 409 as a lost answer, so the refusals come from the table.
    function refuseRemoval(detail) {
        const flow = deviceFlow()
        const requestId = nextRequestId()
        ShellMocks.connection.kyCreateRequestId()
        flow.kyStoreReleaseRequest(otherDevice, requestId, "unconfirmed")
        flow.kyDeviceReleaseResult(otherDevice, requestId, false,
                                   KyReceipts.releaseResult(false, 409, { detail: detail }, "", otherDevice, requestId))
    }

    function removalCheck(device, requestId, answer) {
        BackendStubs.script("api", "GET", "/api/devices/" + device + "/release-status?request_id=" + requestId,
                            answer)
        deviceFlow().kyStoreReleaseRequest(device, requestId, "unconfirmed")
    }

    function submitDeletion(answer) {
        const flow = deletionFlow()
        BackendStubs.script("api", "POST", "/api/account/deletion", answer(nextRequestId()))
        flow.kyPasswordInput = password
        flow.kyBeginDeletion()
    }

    function checkOtherDeletion(answer) {
        ShellMocks.connection.receipts = [otherReceipt]
        BackendStubs.script("api", "GET", "/api/account/deletion/" + otherReceipt.request_id, answer)
        deletionFlow().kyOpenWindowsDeletion()
        deletionFlow().kyCheckOnce()
    }

    function bindingChallenge(address, expiresIn) {
        const signedIn = account(signedInWindow)
        signedIn.kyBindingEmailInput = address
        signedIn.kyBindingChallenge = { id: challengeId, address: address, reference: reference,
                                        expires: signedIn.kyNow() + expiresIn }
    }

    function confirmBinding(address, code, answer) {
        const signedIn = account(signedInWindow)
        bindingChallenge(address, 300000)
        signedIn.kyBindingCodeInput = code
        if (answer)
            BackendStubs.script("api", "POST", "/api/account/recovery-email/confirm", answer)
        signedIn.kyConfirmBinding()
    }

    function sendBindingCode(address, answer) {
        const signedIn = account(signedInWindow)
        signedIn.kyBindingEmailInput = address
        signedIn.kyBindingResendAt = 0
        BackendStubs.script("api", "POST", "/api/account/recovery-email/code", answer)
        signedIn.kySendBindingCode()
    }

    function resetPassword(answer) {
        const signedOut = account(signedOutWindow)
        const address = "lost@example.org"
        signedOut.kyRecoveryEmailInput = address
        signedOut.kyRecoveryChallenge = { id: challengeId, address: address, reference: reference,
                                          expires: signedOut.kyNow() + 300000 }
        signedOut.kyRecoveryCodeInput = "123456"
        signedOut.kyRecoveryPasswordInput = "0123456789"
        signedOut.kyRecoveryConfirmInput = "0123456789"
        if (answer)
            BackendStubs.script("api", "POST", "/api/auth/password/reset", answer)
        signedOut.kyResetPassword()
    }

    function registration(address, challenge) {
        const signedOut = account(signedOutWindow)
        signedOut.kyRegisterMode = true
        signedOut.kyRegistrationMethod = "email"
        signedOut.kyLoginInput = address
        signedOut.kyPasswordInput = "0123456789"
        signedOut.kyConfirmInput = "0123456789"
        signedOut.kyCodeInput = challenge ? "123456" : ""
        signedOut.kyRegisterResendAt = 0
        signedOut.kyRegisterChallenge = challenge
                ? { id: challengeId, address: address, reference: reference, expires: signedOut.kyNow() + 300000 }
                : KyRules.noChallenge()
        return signedOut
    }

    function sendRegistrationCode(answer) {
        BackendStubs.script("api", "POST", "/api/auth/email/code", answer)
        registration("new@example.org", false).kySendEmailCode()
    }

    function register(answer) {
        BackendStubs.script("api", "POST", "/api/auth/email/register", answer)
        registration("new@example.org", true).kyLogin(true)
    }

    function sendFeedback(answer) {
        BackendStubs.script("api", "POST", "/api/feedback", answer)
        account(signedInWindow).kySubmitFeedback("connect")
    }

    // What a state's text is: the device list's, the deletion's or the
    // window's error or notice line, as its source.
    function devicesShow(text) {
        const flow = deviceFlow()
        return !flow.kyBusy && (flow.kyError === text || flow.kyNotice === text)
    }

    function deletionShows(text) {
        return !deletionFlow().kyBusy && deletionFlow().kyStatus === text
    }

    function inFlight(text) {
        return deletionFlow().kyStatus === text
    }

    function windowShows(window, text) {
        return window.kyError === text || window.kyNotice === text
    }

    function heldBlock(name, window, anotherUsers) {
        const text = anotherUsers === true ? KyConnectRules.texts.killSwitchHeldForAnotherUser
                                           : KyConnectRules.texts.killSwitchHeld
        return { name: name, window: window, page: "home",
                 reach: function() {
                     ShellMocks.connection.heldBlockAnotherUsers = anotherUsers === true
                     ShellMocks.connection.killSwitchHeld = true
                 },
                 ready: function() {
                     const line = findChild(surfaceOf(window), "homeStateText")
                     const button = findChild(surfaceOf(window), "homeConnectButton")
                     return line !== null && line.visible && button !== null && button.visible
                             && line.text === window.kyTr(text)
                 } }
    }

    function dialogShows(window, title) {
        return window.confirmDialog !== null && window.confirmDialog.opened
                && window.confirmDialog.titleText === title
    }

    // Every state with its window, the page it starts on, how it is reached
    // and when it is there; a dialog is reached again in each language, as
    // it is worded when it opens.
    function states() {
        const signedIn = signedInWindow
        const signedOut = signedOutWindow
        const T = KyReceipts.texts
        const A = KyRules.texts
        // A state of the device list, which is read again after it.
        const device = function(name, reach, text) {
            return { name: name, window: signedIn, page: "devices", reach: reach, devices: true,
                     ready: function() { return devicesShow(text) } }
        }
        const deletion = function(name, reach, text, ready) {
            return { name: name, window: signedIn, page: "deletion", reach: reach,
                     ready: ready ? ready : function() { return deletionShows(text) } }
        }
        const line = function(name, window, page, reach, text, data) {
            return { name: name, window: window, page: page, reach: reach, data: data,
                     ready: function() { return windowShows(window, text) } }
        }
        const dialog = function(name, page, reach, title) {
            return { name: name, window: signedIn, page: page, reach: reach, dialog: true,
                     ready: function() { return dialogShows(signedIn, signedIn.kyTr(title)) } }
        }
        return [
            // Device removal: each reply of the table, the checks, the list.
            device("removal accepted", function() {
                removeOther(function(id) { return releaseReply(id, { status: "pending", seat_released: false,
                                                                     node_revocation: "deferred" }) })
            }, T.releasePending),
            device("removal completed", function() {
                removeOther(function(id) { return releaseReply(id, completedRemoval) })
            }, T.removed),
            device("removal unknown", function() {
                removeOther(function(id) { return releaseReply(id, { status: "unknown" }) })
            }, T.unknownReceipt),
            device("removal without receipt", function() {
                removeOther(function() { return failure(500) })
            }, T.noValidReceipt),
            device("removal needs cleanup", function() {
                refuseRemoval("unsupported active connection requires maintenance")
            }, T.maintenance),
            device("removal while provisioning", function() {
                refuseRemoval("device provision in progress")
            }, T.provisioning),
            device("removal reconciled", function() {
                removalCheck(otherDevice, "req-reconciled", releaseReply("req-reconciled", {
                    status: "reconciled_removed", original_request_status: "unknown",
                    reconciliation_contract: "ky-device-release-state-v1", device_status: "disabled",
                    released_by_user: true, seat_generation: 2, seat_released: true, node_revocation: "completed" }))
                deviceFlow().kyReleaseDevice(otherDevice, true)
            }, T.reconciled),
            device("no removal to check", function() {
                deviceFlow().kyReleaseDevice(otherDevice, true)
            }, T.noPendingRemoval),
            device("removal not saved", function() {
                ShellMocks.connection.failWrites = true
                deviceFlow().kyReleaseDevice(otherDevice, false)
            }, T.releaseNotSaved),
            device("removal confirmed, not stored", function() {
                removeOther(function(id) { return releaseReply(id, completedRemoval) })
                ShellMocks.connection.failWrites = true
            }, T.removalNotStored),
            device("device list unreadable", function() {
                BackendStubs.script("api", "GET", "/api/devices", failure(500))
                deviceFlow().kyLoadDevices()
            }, T.listFailed),
            device("device name too short", function() {
                deviceFlow().kyRenameDevice(otherDevice, "  ")
            }, T.nameLength),
            device("device renamed", function() {
                BackendStubs.script("api", "POST", "/api/devices/" + otherDevice + "/rename", reply({ ok: true }))
                deviceFlow().kyRenameDevice(otherDevice, "Walker desk")
            }, T.renamed),
            { name: "removal to verify", window: signedIn, page: "devices", data: ["dev-walker-old"], devices: true,
              reach: function() {
                  removalCheck("dev-walker-old", "req-old", releaseReply("req-old", { device_id: "dev-walker-old",
                                                                                     status: "unknown" }))
                  deviceFlow().kyLoadDevices()
              },
              ready: function() { return deviceFlow().kyLoaded && !deviceFlow().kyBusy
                                         && deviceFlow().kyDevices.length === devices.length + 1 } },
            Object.assign(line("connect waits for a removal", signedIn, "home", function() {
                deviceFlow().kyStoreReleaseRequest(thisDevice, "req-own", "unconfirmed")
                account(signedIn).kyConnectFlow.kyConnect()
            }, KyConnectRules.texts.removalPending), { devices: true }),
            { name: "removal waiting", window: signedIn, page: "devices", devices: true,
              reach: function() { removeOther(function() { return [{ ending: "hang" }] }) },
              ready: function() { return deviceFlow().kyNotice === T.waitingReceipt } },
            dialog("remove another device", "devices", function() {
                const row = deviceFlow().kyDevices.filter(function(row) { return row.device_id === otherDevice })[0]
                deviceFlow().kyConfirmRemoveDevice(otherDevice, deviceFlow().kyRowLabel(row))
            }, T.removeTitle),
            dialog("remove this device", "devices", function() {
                const row = deviceFlow().kyDevices.filter(function(row) { return row.device_id === thisDevice })[0]
                deviceFlow().kyConfirmRemoveDevice(thisDevice, deviceFlow().kyRowLabel(row))
            }, T.removeTitle),
            // Account deletion: the form, each reply, the checks.
            line("deletion form incomplete", signedIn, "deletion", function() {
                deletionFlow().kyConfirmDeletion()
            }, T.deletionInputMissing),
            dialog("delete the account", "deletion", function() {
                deletionFlow().kyPasswordInput = password
                deletionFlow().kyConfirmed = true
                deletionFlow().kyConfirmDeletion()
            }, T.deletionTitle),
            line("deletion receipt not saved", signedIn, "deletion", function() {
                ShellMocks.connection.refuseReceipts = true
                deletionFlow().kyPasswordInput = password
                deletionFlow().kyBeginDeletion()
            }, T.receiptNotSaved),
            deletion("deletion refused", function() { submitDeletion(function() { return failure(403) }) },
                     T.notAccepted),
            deletion("deletion unconfirmed", function() { submitDeletion(function() { return failure(500) }) },
                     T.unconfirmed),
            deletion("deletion processing", function() {
                submitDeletion(function(id) { return deletionReply(id, { status: "pending" }) })
            }, T.processing),
            deletion("deletion done, sign-in kept", function() {
                ShellMocks.connection.refuseSessionClear = true
                submitDeletion(function(id) { return deletionReply(id, completedDeletion) })
            }, T.cleanupUnconfirmed),
            deletion("deletion completed", function() {
                checkOtherDeletion(deletionReply(otherReceipt.request_id, completedDeletion))
            }, T.completed),
            deletion("deletion checking", function() { checkOtherDeletion([{ ending: "hang" }]) }, T.checking,
                     function() { return inFlight(T.checking) }),
            deletion("deletion submitting", function() { submitDeletion(function() { return [{ ending: "hang" }] }) },
                     T.submitting, function() { return inFlight(T.submitting) }),
            // Linking a recovery e-mail.
            line("link code sent", signedIn, "email", function() {
                sendBindingCode("new@example.org", codeReply())
            }, A.checkEmail, ["new@example.org", reference]),
            line("link code unconfirmed", signedIn, "email", function() {
                sendBindingCode("new@example.org", failure(500))
            }, A.requestUnconfirmed),
            line("link address invalid", signedIn, "email", function() {
                sendBindingCode("walker", codeReply())
            }, A.enterValidEmail),
            line("link without code", signedIn, "email", function() {
                account(signedIn).kyBindingChallenge = KyRules.noChallenge()
                account(signedIn).kyConfirmBinding()
            }, A.requestCodeForEmail),
            line("link code expired", signedIn, "email", function() {
                bindingChallenge("new@example.org", -1000)
                account(signedIn).kyBindingCodeInput = "123456"
                account(signedIn).kyConfirmBinding()
            }, A.codeExpired, [reference]),
            line("link code short", signedIn, "email", function() {
                confirmBinding("new@example.org", "12", null)
            }, A.codeRequired, [reference]),
            line("link unconfirmed", signedIn, "email", function() {
                confirmBinding("new@example.org", "123456", failure(500))
            }, A.bindingUnconfirmed, [reference]),
            line("link not read back", signedIn, "email", function() {
                confirmBinding("new@example.org", "123456", reply({ ok: true }))
            }, A.readBackFailed, [reference]),
            line("link done", signedIn, "email", function() {
                confirmBinding(email, "123456", reply({ ok: true }))
            }, A.emailLinked),
            // Password recovery.
            line("recovery unconfirmed", signedOut, "recovery", function() { resetPassword(reply({})) },
                 A.resetUnconfirmed, [reference]),
            line("recovery failed", signedOut, "recovery", function() { resetPassword(failure(502)) },
                 KyRules.resetFailure(502, {}, ""), [reference, "HTTP 502"]),
            line("recovery code mismatch", signedOut, "recovery", function() {
                resetPassword([{ status: 400, body: JSON.stringify({ detail: "Verification code is invalid or expired" }),
                                 headers: [["Content-Type", "application/json"]] }])
            }, A.codeMismatch, [reference]),
            line("recovery busy", signedOut, "recovery", function() {
                account(signedOut).kyRecoveryBusy = true
                resetPassword(null)
            }, A.processing, [reference]),
            // Registration by e-mail and signing in.
            line("registration without address", signedOut, "home", function() {
                registration("walker", false).kySendEmailCode()
            }, A.enterEmailFirst),
            line("registration code sent", signedOut, "home", function() { sendRegistrationCode(codeReply()) },
                 A.codeSent, [reference]),
            line("registration codes too often", signedOut, "home", function() { sendRegistrationCode(failure(429)) },
                 A.codeTooOften),
            line("registration mail unavailable", signedOut, "home", function() { sendRegistrationCode(failure(503)) },
                 A.mailUnavailable),
            line("registration code not sent", signedOut, "home", function() { sendRegistrationCode(failure(500)) },
                 A.codeNotSent),
            line("registration without code", signedOut, "home", function() {
                registration("new@example.org", false).kyLogin(true)
            }, A.codeRequired),
            line("registration code mismatch", signedOut, "home", function() { register(failure(400)) },
                 A.codeMismatch, [reference]),
            line("registration unavailable", signedOut, "home", function() { register(failure(503)) },
                 A.registrationUnavailable, [reference]),
            line("sign-in refused", signedOut, "home", function() {
                const signingIn = account(signedOut)
                signingIn.kyRegisterMode = false
                signingIn.kyLoginInput = email
                signingIn.kyPasswordInput = "not-the-password"
                BackendStubs.script("api", "POST", "/api/login", failure(401))
                signingIn.kyLogin(false)
            }, A.wrongCredentials),
            // Feedback and a connection that waits for the saved list.
            line("feedback received", signedIn, "help", function() { sendFeedback(reply({ ticket: ticket })) },
                 A.feedbackReceived + "\u2068" + ticket + "\u2069", [ticket]),
            line("feedback failed", signedIn, "help", function() { sendFeedback(failure(500)) }, A.feedbackFailed),
            line("saved list still loading", signedIn, "home", function() {
                ShellMocks.servers.serverListState = "loading"
            }, A.serverListLoading),
            // The kill switch's block kept after a tunnel's death, signed in
            // and out: the state line says so beside the disconnect.
            heldBlock("kill switch holds the block", signedIn),
            heldBlock("kill switch holds the block, signed out", signedOut),
            heldBlock("kill switch holds another user's block", signedIn, true)
        ]
    }

    // Back to the signed-in list and nothing on the lines, whatever the
    // state left.
    function leaveState(state) {
        const connection = ShellMocks.connection
        if (state.dialog)
            state.window.confirmDialog.close()
        connection.failWrites = false
        connection.killSwitchHeld = false
        connection.heldBlockAnotherUsers = false
        connection.refuseReceipts = false
        connection.refuseSessionClear = false
        connection.receipts = []
        ShellMocks.servers.serverListState = "ready"
        deletionFlow().kyRefreshWindowsDeletion("")
        deletionFlow().kyPasswordInput = ""
        deletionFlow().kyConfirmed = false
        deletionFlow().kyStatus = ""
        if (state.devices) {
            deviceFlow().kyWriteRecords({})
            BackendStubs.script("api", "GET", "/api/devices", reply(devices))
            deviceFlow().kyForget()
            deviceFlow().kyLoadDevices()
            tryVerify(function() { return deviceFlow().kyLoaded && !deviceFlow().kyBusy }, 20000, "devices read again")
        }
        const signedOut = account(signedOutWindow)
        signedOut.kyRecoveryBusy = false
        signedOut.kyRegisterMode = false
        for (const window of [signedOutWindow, signedInWindow]) {
            window.kyError = ""
            window.kyNotice = ""
        }
        stateData = []
        currentState = null
    }

    // The state under way, left by cleanup() also when its test fails.
    property var currentState: null

    function cleanup() {
        if (currentState !== null)
            leaveState(currentState)
    }

    // What a state shows: the open dialog, else the surface.
    function viewRoot(state) {
        return state.dialog ? state.window.confirmDialog.contentItem.parent : surfaceOf(state.window)
    }

    function reachState(state) {
        state.window.kyOpenPage(state.page)
        state.reach()
        tryVerify(state.ready, 20000, state.name)
        drawn(state.window)
    }

    function test_statesDrawTheirLanguage_data() {
        return states().map(function(state) { return { tag: state.name } })
    }

    function test_statesDrawTheirLanguage(row) {
        const state = states().filter(function(candidate) { return candidate.name === row.tag })[0]
        const faults = []
        currentState = state
        stateData = state.data || []
        state.window.kyChooseLanguage("en")
        reachState(state)
        const english = textsOf(viewRoot(state))
        for (const language of languages) {
            state.window.kyChooseLanguage(language)
            if (state.dialog) {
                state.window.confirmDialog.close()
                reachState(state)
            }
            drawn(state.window)
            const page = state.window.kyPage
            const view = { root: viewRoot(state), english: english,
                           places: state.dialog ? [] : expectedPlaces(state.window, page, language) }
            for (const fault of pageFaults(state.window, page, language, view))
                faults.push(language + ": " + fault)
            if (language === stateScreenshotLanguage)
                drawn(state.window).save(ScreenshotFolder + "/languages-" + language + "-state-"
                                         + state.name.replace(/[^A-Za-z0-9]+/g, "-") + ".png")
        }
        leaveState(state)
        for (const fault of faults)
            console.warn(row.tag + " | " + fault.replace(/\n/g, "\\n"))
        verify(faults.length === 0, faults.length + " faults in " + row.tag + ", first: " + faults[0])
    }

    function test_pagesDrawTheirLanguage_data() {
        return languages.map(function(language) { return { tag: language, language: language } })
    }

    function test_pagesDrawTheirLanguage(row) {
        const faults = []
        for (const window of [signedOutWindow, signedInWindow])
            window.kyChooseLanguage(row.language)
        for (const page of pages()) {
            page.show()
            drawn(page.window)
            for (const fault of pageFaults(page.window, page.name, row.language))
                faults.push(page.name + ": " + fault)
            if (screenshotLanguages.indexOf(row.language) >= 0)
                screenshots(page.window, page.name, row.language)
            if (page.done)
                page.done()
        }
        // Every fault on a line of its own: the failure message is cut short.
        for (const fault of faults)
            console.warn(row.language + " | " + fault.replace(/\n/g, "\\n"))
        verify(faults.length === 0, faults.length + " faults in " + row.language + ", first: " + faults[0])
    }
}
