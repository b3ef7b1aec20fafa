#!/usr/bin/env bash
# Writes resources/locales/country-names.json: the English and Simplified
# Chinese CLDR display names of every region code ICU knows, with the
# groupings and pseudo-regions the location list may name, taken from
# Debian's ICU (libicu-dev). Run it again after a newer ICU to refresh them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/names.cpp" <<'CPP'
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <set>
#include <string>

static std::string displayName(const char *code, const char *language)
{
    const std::string locale = std::string("und_") + code;
    UChar name[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayCountry(locale.c_str(), language, name, 256, &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
        return std::string();
    char utf8[1024];
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8, sizeof utf8, &written, name, length, &status);
    return U_SUCCESS(status) ? std::string(utf8, written) : std::string();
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

int main()
{
    std::set<std::string> codes { "EU", "EZ", "UN", "QO", "XA", "XB", "ZZ" };
    for (const char *const *code = uloc_getISOCountries(); *code; ++code)
        codes.insert(*code);
    std::printf("{\n");
    bool first = true;
    for (const std::string &code : codes) {
        const std::string english = displayName(code.c_str(), "en");
        const std::string chinese = displayName(code.c_str(), "zh");
        if (english.empty() || chinese.empty() || english == code)
            continue;
        std::printf("%s \"%s\": {\"en\": %s, \"zh\": %s}", first ? "" : ",\n", code.c_str(),
                    quoted(english).c_str(), quoted(chinese).c_str());
        first = false;
    }
    std::printf("\n}\n");
    return 0;
}
CPP
g++ -std=c++20 -O1 -o "$work/names" "$work/names.cpp" $(pkg-config --cflags --libs icu-uc icu-i18n)
"$work/names" > "$root/resources/locales/country-names.json"
echo "wrote resources/locales/country-names.json ($(grep -c '"en"' "$root/resources/locales/country-names.json") regions)"
