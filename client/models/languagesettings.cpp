/*
 * Translates between the application's language numbers, Qt's languages and native names, with one
 * constant table behind it all. Lookups walk the table and fall back when nothing fits, so a new
 * language needs both its enum value and its row here.
 */
#include "client/models/languagesettings.h"

#include <array>

namespace corvel::LanguageSettings {

namespace {

struct LanguageRow
{
    AvailableLanguageEnum language;
    QLocale::Language qtLanguage;
    const char *nativeName; // UTF-8, combining marks and virama kept as written
};

// In list order.
constexpr std::array<LanguageRow, 11> kLanguages{ {
    { English, QLocale::English, "English" },
    { Russian, QLocale::Russian, "Русский" },
    { China_cn, QLocale::Chinese, "简体中文" },
    { Ukrainian, QLocale::Ukrainian, "Українська" },
    { Persian, QLocale::Persian, "فارسی" },
    { Arabic, QLocale::Arabic, "العربية" },
    { Urdu, QLocale::Urdu, "اُرْدُوْ" },
    { Hindi, QLocale::Hindi, "हिन्दी" },
    { Spanish, QLocale::Spanish, "Español" },
    { Korean, QLocale::Korean, "한국어" },
    { French, QLocale::French, "Français" },
} };

// Takes an int so that any stored number can be asked for; 6 has no row and gives nullptr. The
// number is no position in the table: French is 11 but stands at index 10.
const LanguageRow *rowOf(int language)
{
    for (const LanguageRow &row : kLanguages) {
        if (row.language == language)
            return &row;
    }
    return nullptr;
}

} // namespace

QList<AvailableLanguageEnum> languages()
{
    QList<AvailableLanguageEnum> list;
    for (const LanguageRow &row : kLanguages)
        list.append(row.language);
    return list;
}

AvailableLanguageEnum fromQtLanguage(QLocale::Language language)
{
    for (const LanguageRow &row : kLanguages) {
        // Only the language is compared, so Chinese of any script or country becomes China_cn.
        if (row.qtLanguage == language)
            return row.language;
    }
    return English;
}

QLocale::Language toQtLanguage(int language)
{
    const LanguageRow *row = rowOf(language);
    return row ? row->qtLanguage : QLocale::English;
}

QString nativeName(int language)
{
    const LanguageRow *row = rowOf(language);
    return row ? QString::fromUtf8(row->nativeName) : QString();
}

} // namespace corvel::LanguageSettings
