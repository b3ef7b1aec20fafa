.pragma library
.import "KyLocalesData.js" as Data

// The window's display texts in every language. Source texts are Simplified
// Chinese; the bridge turns them into English, and each language's catalogue
// turns English into that language. The tables live in resources/locales.
// Every function answers a defined value for any input: a broken table row or
// a strange text must never take the window down with an exception.

var chineseLanguages = ["zh", "zh-Hant"];

// Compiled once per library: the bridge's keys, longest first, so that a
// fragment inside a longer text is replaced by the longest key that fits.
var phrasePattern = null;
// Built on first use: every form of a fixed status text to its English key.
var statusIndex = null;
// Built on first use: every displayed form of a bridge text to its source.
var sourceIndex = null;
// Built on first use: every English text of the bridge to its source.
var englishIndex = null;

function own(table, key) {
    return table !== null && typeof table === "object" && typeof key === "string"
        && Object.prototype.hasOwnProperty.call(table, key);
}

function text(value) {
    if (value === null || value === undefined)
        return "";
    return typeof value === "string" ? value : String(value);
}

// The row's text for the language, else its English text, else null.
function rowText(row, language) {
    if (own(row, language) && typeof row[language] === "string")
        return row[language];
    if (own(row, "en") && typeof row.en === "string")
        return row.en;
    return null;
}

function guarded(fallback, body) {
    try {
        return body();
    } catch (error) {
        return fallback;
    }
}

function escapePattern(value) {
    return value.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function compiledPhrasePattern() {
    if (phrasePattern === null) {
        var keys = Object.keys(Data.bridge).filter(function (key) { return key.length > 0; });
        keys.sort(function (a, b) { return b.length - a.length; });
        phrasePattern = keys.length > 0 ? new RegExp(keys.map(escapePattern).join("|"), "g") : /(?!)/g;
    }
    return phrasePattern;
}

// What still reads as the Chinese source: ideographs and the full-width
// punctuation and forms written with them.
var sourceScript = /[\u2e80-\u2fdf\u3000-\u303f\u31c0-\u31ef\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]/;

// The text with every bridge fragment in it replaced, when the fragments
// cover all of its source-language text: only data such as numbers, codes
// or names may stand between them. Null otherwise, and null when a
// fragment has no translation: a text is shown whole in one language.
function replaceFragments(value, translateEnglish) {
    if (sourceScript.test(value.replace(compiledPhrasePattern(), "")))
        return null;
    var complete = true;
    var replaced = "";
    var end = 0;
    value.replace(compiledPhrasePattern(), function (fragment, offset) {
        var translated = translateEnglish(Data.bridge[fragment]);
        if (translated === null) {
            complete = false;
            return fragment;
        }
        replaced = joinedWords(joinedWords(replaced, value.slice(end, offset)), translated);
        end = offset + fragment.length;
        return fragment;
    });
    return complete ? joinedWords(replaced, value.slice(end)) : null;
}

// Chinese runs words together; a translation into a language that spaces
// its words must not ("Connecting" + "Japan").
var spacedWordEdge = /[0-9A-Za-z\u00c0-\u024f\u0370-\u052f\u0590-\u06ff\u0e80-\u0eff\u1100-\u11ff\uac00-\ud7af]/;

function joinedWords(left, right) {
    if (left.length === 0 || right.length === 0)
        return left + right;
    var spaced = spacedWordEdge.test(left.charAt(left.length - 1)) && spacedWordEdge.test(right.charAt(0));
    return spaced ? left + " " + right : left + right;
}

// The English form of a source text; the source itself when the bridge
// cannot give all of it.
function bridgeEnglish(value) {
    if (own(Data.bridge, value))
        return Data.bridge[value];
    var english = replaceFragments(value, function (fragment) { return fragment; });
    return english === null ? value : english;
}

// An English text in the catalogue: exact, then trimmed with the surrounding
// white space kept; null when the catalogue lacks it.
function catalogueText(english, catalogue) {
    if (own(catalogue, english))
        return catalogue[english];
    var parts = /^(\s*)([\s\S]*?)(\s*)$/.exec(english);
    if (parts && own(catalogue, parts[2]))
        return parts[1] + catalogue[parts[2]] + parts[3];
    return null;
}

// As catalogueText, with untranslated English otherwise.
function inCatalogue(english, catalogue) {
    var found = catalogueText(english, catalogue);
    return found === null ? english : found;
}

// The first fixed table that knows the text, or null.
function fixedText(value, language) {
    var fixed = Data.fixed;
    if (own(fixed.noUsableRoute, value))
        return rowText(fixed.noUsableRoute[value], language);
    if (own(fixed.udpUnavailable, value))
        return rowText(fixed.udpUnavailable[value], language);
    if (language === "fa" && own(fixed, "diagnosticsCopy") && value === fixed.diagnosticsCopy.zh)
        return fixed.diagnosticsCopy.fa;
    if (own(fixed.publicLabels, value))
        return rowText(fixed.publicLabels[value], language);
    var status = statusRow(value);
    if (status !== null && own(status.row, language))
        return status.row[language];
    if (own(fixed.productFeatures, value))
        return rowText(fixed.productFeatures[value], language);
    return null;
}

function translate(value, language) {
    var source = text(value);
    if (source.length === 0)
        return "";
    return guarded(source, function () {
        var found = fixedText(source, language);
        if (found !== null)
            return found;
        if (chineseLanguages.indexOf(language) >= 0)
            return source;
        var english = bridgeEnglish(source);
        if (language === "en" || !own(Data.catalogues, language))
            return english;
        var catalogue = Data.catalogues[language];
        if (own(catalogue, source))
            return catalogue[source];
        if (own(Data.bridge, source))
            return inCatalogue(Data.bridge[source], catalogue);
        // Fragments all in the language, else all in English, else the source.
        var translated = replaceFragments(source, function (fragment) { return catalogueText(fragment, catalogue); });
        return translated === null ? english : translated;
    });
}

// The Simplified Chinese source of a text the window keeps in English (the
// bridge's first source for it); any other text as it is.
function simplifiedSource(value) {
    var source = text(value);
    return guarded(source, function () {
        if (englishIndex === null) {
            englishIndex = Object.create(null);
            Object.keys(Data.bridge).forEach(function (key) {
                var form = Data.bridge[key];
                if (typeof form === "string" && form.length > 0 && !(form in englishIndex))
                    englishIndex[form] = key;
            });
        }
        var found = englishIndex[source];
        return typeof found === "string" ? found : source;
    });
}

function english(value) {
    var source = text(value);
    return guarded(source, function () { return bridgeEnglish(source); });
}

function ownRowText(row, language, fallback) {
    var found = rowText(row, language);
    return found === null ? fallback : found;
}

// "days", "hours", "minutes" or "seconds" in the language, else in English.
function timeUnit(unit, language) {
    var key = text(unit);
    return guarded(key, function () {
        var units = Data.fixed.timeUnits;
        if (own(units, language) && own(units[language], key))
            return units[language][key];
        return own(units.en, key) ? units.en[key] : key;
    });
}

// How each language writes numbers, as its locale (CLDR, through Qt) has
// it: the digit zero and the decimal point. Looked up once per language.
var numberForms = Object.create(null);
var languageCode = /^[a-z]{2,3}(-[A-Za-z]{2,8})?$/;

function numberForm(language) {
    var code = text(language);
    if (!languageCode.test(code))
        return null;
    if (!(code in numberForms)) {
        var locale = Qt.locale(code);
        numberForms[code] = { zero: text(locale.zeroDigit), decimalPoint: text(locale.decimalPoint) };
    }
    return numberForms[code];
}

// The text with its numbers in the language's own digits: Arabic-Indic in
// Arabic, extended Arabic-Indic in Persian; a decimal point between such
// digits is the language's too. Languages that write ASCII digits get the
// text as it is.
function localDigits(value, language) {
    var source = text(value);
    return guarded(source, function () {
        var form = numberForm(language);
        if (form === null || form.zero.length !== 1 || form.zero === "0")
            return source;
        var zero = form.zero.charCodeAt(0);
        return source.replace(/[0-9]+(?:\.[0-9]+)?/g, function (number) {
            var digits = number.replace(/[0-9]/g, function (digit) {
                return String.fromCharCode(zero + digit.charCodeAt(0) - 48);
            });
            return form.decimalPoint.length === 1 ? digits.replace(".", form.decimalPoint) : digits;
        });
    });
}

// Numbers and units run together in Chinese and Japanese.
function unitsSpaced(language) {
    return ["zh", "zh-Hant", "ja"].indexOf(language) < 0;
}

// Amounts of time, [[count, "days", "hours", "minutes" or "seconds"], ...],
// in the language, such as 3 d 05 h in English.
function unitAmounts(amounts, language) {
    var separator = unitsSpaced(language) ? " " : "";
    return guarded("", function () {
        return amounts.map(function (amount) {
            return localDigits(amount[0], language) + separator + timeUnit(amount[1], language);
        }).join(separator);
    });
}

// The plan name for a number of months: a wording for the very number, else
// the singular for one month, else the plural template.
function vipPlan(months, language) {
    var count = Math.floor(Number(months));
    return guarded("", function () {
        var plans = Data.fixed.vipPlan;
        var forms = own(plans, language) ? plans[language] : plans.en;
        var template = own(forms, String(count)) ? forms[String(count)]
            : (count === 1 && own(forms, "one")) ? forms.one : forms.other;
        return text(template).replace("%1", localDigits(count, language));
    });
}

function keyedText(table, key, language) {
    var name = text(key);
    return guarded(name, function () {
        var rows = Data.keyed[table];
        return own(rows, name) ? ownRowText(rows[name], language, name) : name;
    });
}

function ux43(key, language) { return keyedText("ux43", key, language); }
function recovery44(key, language) { return keyedText("recovery44", key, language); }
function recovery45(key, language) { return keyedText("recovery45", key, language); }
function update58(key, language) { return keyedText("update58", key, language); }
function routeStatus58(key, language) { return keyedText("routeStatus58", key, language); }

function chineseForm(row, key, language) {
    if (language === "zh-Hant" && own(row, "zh-Hant"))
        return row["zh-Hant"];
    return own(row, "zh") ? row.zh : key;
}

// A listed status message in any of its three forms, in the language.
function statusText(value, language) {
    var message = text(value);
    return guarded(message, function () {
        var rows = Data.fixed.statusTexts;
        for (var key in rows) {
            if (!own(rows, key))
                continue;
            var row = rows[key];
            if (message !== key && message !== row.zh && message !== row["zh-Hant"])
                continue;
            if (chineseLanguages.indexOf(language) >= 0)
                return chineseForm(row, key, language);
            return own(row, language) ? row[language] : key;
        }
        return message;
    });
}

function homeVipCallToAction(language) {
    return guarded("", function () { return ownRowText(Data.fixed.homeVipCallToAction, language, ""); });
}

function smartConnectionDetailNote(language) {
    return guarded("", function () { return ownRowText(Data.fixed.smartConnectionDetailNote, language, ""); });
}

function networkRouteError805(language) {
    return guarded("", function () { return ownRowText(Data.fixed.networkRouteError805, language, ""); });
}

function rowForms(key, row) {
    var forms = [key];
    for (var language in row) {
        if (own(row, language) && typeof row[language] === "string")
            forms.push(row[language]);
    }
    return forms;
}

// Maps every form to its key; a form of two keys maps to null (ambiguous).
function formIndex(rows) {
    var index = Object.create(null);
    for (var key in rows) {
        if (!own(rows, key))
            continue;
        rowForms(key, rows[key]).forEach(function (form) {
            if (form in index && index[form] !== key)
                index[form] = null;
            else
                index[form] = key;
        });
    }
    return index;
}

function statusRow(value) {
    if (statusIndex === null)
        statusIndex = formIndex(Data.fixed.windowsStatus);
    var key = statusIndex[value];
    if (typeof key !== "string")
        return null;
    return { key: key, row: Data.fixed.windowsStatus[key] };
}

// A fixed Windows status text in the language; null when the text is not
// one of them or belongs to two of them.
function windowsStatusText(value, language) {
    return guarded(null, function () {
        var status = statusRow(text(value));
        if (status === null)
            return null;
        if (chineseLanguages.indexOf(language) >= 0)
            return chineseForm(status.row, status.key, language);
        if (language === "en")
            return status.key;
        return own(status.row, language) ? status.row[language] : status.key;
    });
}

function sourceOf(displayed) {
    if (sourceIndex === null) {
        sourceIndex = Object.create(null);
        var addForm = function (form, source) {
            if (typeof form === "string" && form.length > 0 && !(form in sourceIndex))
                sourceIndex[form] = source;
        };
        var sources = Object.keys(Data.bridge);
        sources.forEach(function (source) { addForm(source, source); });
        sources.forEach(function (source) { addForm(Data.bridge[source], source); });
        Object.keys(Data.catalogues).forEach(function (language) {
            var catalogue = Data.catalogues[language];
            sources.forEach(function (source) {
                if (own(catalogue, Data.bridge[source]))
                    addForm(catalogue[Data.bridge[source]], source);
            });
        });
    }
    var source = sourceIndex[displayed];
    return typeof source === "string" ? source : null;
}

var identifierPattern = /^\s*[A-Za-z0-9 _.:\/+()\[\]-]{1,120}$/;

// The Chinese source of a displayed message in any language, also when it
// ends with ":" or "：" and a short identifier; null when it is unknown.
function messageSource(value) {
    var message = text(value);
    return guarded(null, function () {
        var whole = sourceOf(message);
        if (whole !== null)
            return whole;
        for (var i = 0; i < message.length; ++i) {
            var delimiter = message.charAt(i);
            if (delimiter !== ":" && delimiter !== "：")
                continue;
            var identifier = message.slice(i + 1);
            if (!identifierPattern.test(identifier) || identifier.trim().length === 0)
                continue;
            var withDelimiter = sourceOf(message.slice(0, i + 1));
            if (withDelimiter !== null)
                return withDelimiter + identifier;
            var head = sourceOf(message.slice(0, i));
            if (head !== null)
                return head + delimiter + identifier;
        }
        return null;
    });
}

// A known city name given in any language, in the language; else the text.
function location58(value, language) {
    var name = text(value);
    return guarded(name, function () {
        var cities = Data.fixed.cities;
        for (var key in cities) {
            if (own(cities, key) && rowForms(key, cities[key]).indexOf(name) >= 0)
                return ownRowText(cities[key], language, key);
        }
        return name;
    });
}
