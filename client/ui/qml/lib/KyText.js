.pragma library
.import "KyLocales.js" as KyLocales
.import "KyTraditionalData.js" as TraditionalData

// The window's text functions; the window passes its language, so a change
// of the language re-renders every text.

// Terms first, longest first, then the characters the table converts: one
// pass, so a character a term produced is never converted a second time.
// Compiled on first use.
var traditionalPattern = null;
var termTable = null;
var simplifiedCharacters = "";
var traditionalCharacters = "";

function compiledTraditional() {
    if (traditionalPattern === null) {
        termTable = TraditionalData.terms;
        simplifiedCharacters = TraditionalData.simplifiedCharacters;
        traditionalCharacters = TraditionalData.traditionalCharacters;
        var terms = Object.keys(termTable).filter(function (term) { return term.length > 0; });
        terms.sort(function (a, b) { return b.length - a.length; });
        var alternatives = terms.map(function (term) { return term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); });
        // The keys are all in U+4E00 to U+9FFF: nothing to escape.
        if (simplifiedCharacters.length > 0)
            alternatives.push("[" + simplifiedCharacters + "]");
        traditionalPattern = alternatives.length > 0 ? new RegExp(alternatives.join("|"), "g") : /(?!)/g;
    }
    return traditionalPattern;
}

function traditionalOf(match) {
    if (Object.prototype.hasOwnProperty.call(termTable, match))
        return termTable[match];
    var at = match.length === 1 ? simplifiedCharacters.indexOf(match) : -1;
    return at >= 0 ? traditionalCharacters.charAt(at) : match;
}

// Traditional Chinese of a Simplified text.
function traditional(text) {
    if (text === null || text === undefined)
        return "";
    var source = typeof text === "string" ? text : String(text);
    try {
        return source.replace(compiledTraditional(), traditionalOf);
    } catch (error) {
        return source;
    }
}

// A source text in the language: Simplified Chinese, or English that the
// window keeps as it is (shown in Chinese by its source in the bridge).
function tr(text, language) {
    if (text === null || text === undefined)
        return "";
    var source = typeof text === "string" ? text : String(text);
    var status = KyLocales.windowsStatusText(source, language);
    if (status !== null)
        return status;
    if (language === "zh")
        return KyLocales.simplifiedSource(source);
    if (language === "zh-Hant")
        return traditional(KyLocales.simplifiedSource(source));
    return KyLocales.translate(source, language);
}

// A value carried in a line of words (an id, a name, a date), set apart as
// a first-strong isolate: it keeps its own direction and order, and the
// line around it reads in the language's.
function isolate(value) {
    if (value === null || value === undefined)
        return "";
    return "\u2068" + (typeof value === "string" ? value : String(value)) + "\u2069";
}

// Copy written in three forms: the Chinese ones as they are, English
// translated into every other language.
function uiCopy(zh, zhHant, en, language) {
    if (language === "zh")
        return zh === null || zh === undefined ? "" : String(zh);
    if (language === "zh-Hant")
        return zhHant === null || zhHant === undefined ? "" : String(zhHant);
    return KyLocales.translate(en, language);
}
