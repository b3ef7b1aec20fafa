.pragma library
.import "KyLocales.js" as KyLocales
.import "KyTraditionalData.js" as TraditionalData

// The window's text functions; the window passes its language, so a change
// of the language re-renders every text.

// Terms first, longest first, then single characters: one pass, so a
// character a term produced is never converted a second time.
var traditionalPattern = null;
var characterTable = null;

function compiledTraditional() {
    if (traditionalPattern === null) {
        var terms = Object.keys(TraditionalData.terms).filter(function (term) { return term.length > 0; });
        terms.sort(function (a, b) { return b.length - a.length; });
        var escaped = terms.map(function (term) { return term.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); });
        escaped.push("[\u4e00-\u9fff]");
        traditionalPattern = new RegExp(escaped.join("|"), "g");
        characterTable = Object.create(null);
        var pairs = TraditionalData.characters;
        for (var i = 0; i + 1 < pairs.length; i += 2)
            characterTable[pairs.charAt(i)] = pairs.charAt(i + 1);
    }
    return traditionalPattern;
}

// Traditional Chinese of a Simplified text.
function traditional(text) {
    if (text === null || text === undefined)
        return "";
    var source = typeof text === "string" ? text : String(text);
    try {
        return source.replace(compiledTraditional(), function (match) {
            if (Object.prototype.hasOwnProperty.call(TraditionalData.terms, match))
                return TraditionalData.terms[match];
            return match in characterTable ? characterTable[match] : match;
        });
    } catch (error) {
        return source;
    }
}

// A Simplified Chinese source text in the language.
function tr(text, language) {
    if (text === null || text === undefined)
        return "";
    var source = typeof text === "string" ? text : String(text);
    var status = KyLocales.windowsStatusText(source, language);
    if (status !== null)
        return status;
    if (language === "zh")
        return source;
    if (language === "zh-Hant")
        return traditional(source);
    return KyLocales.translate(source, language);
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
