#!/usr/bin/env bash
# Writes the place names of the location list from Debian's ICU (libicu-dev),
# in every language the window offers:
#   resources/locales/country-names.json  the CLDR display names of every
#       region code ICU knows, with the groupings and pseudo-regions the list
#       may name;
#   resources/locales/city-names.json     the cities the backend names, keyed
#       by their English name: CLDR's name of the city (a time zone's
#       exemplar city) or of the region it stands for.
# Run it again after a newer ICU to refresh them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/names.cpp" <<'CPP'
#include <unicode/locid.h>
#include <unicode/tznames.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The window's language codes with ICU's locale for each.
static const std::pair<const char *, const char *> languages[] = {
    { "zh", "zh" }, { "zh-Hant", "zh_Hant" }, { "en", "en" }, { "ar", "ar" }, { "de", "de" }, { "es", "es" },
    { "fa", "fa" }, { "fr", "fr" },           { "hi", "hi" }, { "id", "id" }, { "ja", "ja" }, { "ko", "ko" },
    { "pt", "pt" }, { "ru", "ru" },           { "th", "th" }, { "tr", "tr" }, { "vi", "vi" },
};

// The cities of the location list: English name, then a time zone whose
// exemplar city it is, or the region it stands for.
struct City
{
    const char *english;
    const char *zone;
    const char *region;
};
static const City cities[] = {
    { "New York", "America/New_York", nullptr },
    { "Tokyo", "Asia/Tokyo", nullptr },
    { "Singapore", "Asia/Singapore", nullptr },
    { "London", "Europe/London", nullptr },
    { "Hong Kong", nullptr, "HK" },
    { "Taiwan", nullptr, "TW" },
    { "United Arab Emirates", nullptr, "AE" },
};

static std::string utf8(const icu::UnicodeString &text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

static std::string regionName(const char *code, const char *language)
{
    const std::string locale = std::string("und_") + code;
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.c_str(), language, name, 256, &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
        return std::string();
    return utf8(icu::UnicodeString(name, length));
}

static std::string cityName(const char *zone, const char *language)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icu::Locale(language), status));
    if (U_FAILURE(status))
        return std::string();
    icu::UnicodeString name;
    names->getExemplarLocationName(icu::UnicodeString::fromUTF8(zone), name);
    return utf8(name);
}

static std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// One row: the name in every language ICU has it in, English first.
static std::string row(const std::string &english, const std::vector<std::string> &names)
{
    std::string out = "{";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string &name = std::strcmp(languages[i].first, "en") == 0 ? english : names[i];
        if (name.empty())
            continue;
        out += std::string(out.size() > 1 ? ", " : "") + quoted(languages[i].first) + ": " + quoted(name);
    }
    return out + "}";
}

static int countries()
{
    std::set<std::string> codes { "EU", "EZ", "UN", "QO", "XA", "XB", "ZZ" };
    for (const char *const *code = uloc_getISOCountries(); *code; ++code)
        codes.insert(*code);
    std::printf("{\n");
    bool first = true;
    for (const std::string &code : codes) {
        const std::string english = regionName(code.c_str(), "en");
        const std::string chinese = regionName(code.c_str(), "zh");
        if (english.empty() || chinese.empty() || english == code)
            continue;
        std::vector<std::string> names;
        for (const auto &language : languages)
            names.push_back(regionName(code.c_str(), language.second));
        std::printf("%s \"%s\": %s", first ? "" : ",\n", code.c_str(), row(english, names).c_str());
        first = false;
    }
    std::printf("\n}\n");
    return 0;
}

static int citiesTable()
{
    std::printf("{\n");
    bool first = true;
    for (const City &city : cities) {
        std::vector<std::string> names;
        for (const auto &language : languages) {
            const char *locale = language.second;
            names.push_back(city.zone ? cityName(city.zone, locale) : regionName(city.region, locale));
        }
        std::printf("%s %s: %s", first ? "" : ",\n", quoted(city.english).c_str(), row(city.english, names).c_str());
        first = false;
    }
    std::printf("\n}\n");
    return 0;
}

int main(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "cities") == 0 ? citiesTable() : countries();
}
CPP
# pkg-config's flags are words of their own.
# shellcheck disable=SC2046
g++ -std=c++20 -O1 -o "$work/names" "$work/names.cpp" $(pkg-config --cflags --libs icu-uc icu-i18n)
"$work/names" > "$root/resources/locales/country-names.json"
"$work/names" cities > "$root/resources/locales/city-names.json"
echo "wrote resources/locales/country-names.json ($(grep -c '"en"' "$root/resources/locales/country-names.json") regions)"
echo "wrote resources/locales/city-names.json ($(grep -c '"en"' "$root/resources/locales/city-names.json") cities)"
