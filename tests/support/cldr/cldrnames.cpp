/*
 * Looks up the names of regions and time-zone cities in ICU for one of the window's languages.
 * Both lookups turn the window's code into an ICU locale through one fixed table, so "zh-Hant"
 * becomes "zh_Hant", and copy ICU's UTF-16 text into a QString. A failed ICU status gives an empty
 * string.
 */
#include "tests/support/cldr/cldrnames.h"

#include <unicode/locid.h>
#include <unicode/tznames.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <memory>

namespace cldr {

namespace {

QByteArray icuLocale(const QString &language)
{
    for (const auto &[code, locale] : windowLanguages()) {
        if (code == language)
            return locale;
    }
    // A code the table lacks goes to ICU unchanged.
    return language.toLatin1();
}

QString fromIcu(const UChar *text, int32_t length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

} // namespace

const QList<std::pair<QString, QByteArray>> &windowLanguages()
{
    static const QList<std::pair<QString, QByteArray>> languages = {
        { "zh", "zh" }, { "zh-Hant", "zh_Hant" }, { "en", "en" }, { "ar", "ar" }, { "de", "de" }, { "es", "es" },
        { "fa", "fa" }, { "fr", "fr" },           { "hi", "hi" }, { "id", "id" }, { "ja", "ja" }, { "ko", "ko" },
        { "pt", "pt" }, { "ru", "ru" },           { "th", "th" }, { "tr", "tr" }, { "vi", "vi" },
    };
    return languages;
}

QString regionName(const QString &code, const QString &language)
{
    // "und" leaves the language undetermined, so only the region part counts: "GB" becomes
    // "und_GB".
    const QByteArray locale = "und_" + code.toLatin1();
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.constData(), icuLocale(language).constData(), name, 256,
                                                  &status);
    // U_FAILURE lets warnings pass, so the fallback warning is tested on its own; without that,
    // text not in the asked language would count as a name.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
        return QString();
    return fromIcu(name, length);
}

QString cityName(const QString &zone, const QString &language)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(
        icu::TimeZoneNames::createInstance(icu::Locale(icuLocale(language).constData()), status));
    if (U_FAILURE(status))
        return QString();
    icu::UnicodeString name;
    names->getExemplarLocationName(icu::UnicodeString::fromUTF8(zone.toStdString()), name);
    return fromIcu(name.getBuffer(), name.length());
}

} // namespace cldr
