#include "client/models/languagesettings.h"

#include <QMetaEnum>
#include <array>

namespace corvel::LanguageSettings {

namespace {

struct LanguageRow
{
    QLocale::Language qtLanguage;
    const char *nativeName; // UTF-8, combining marks and virama kept as written
};

// Indexed by AvailableLanguageEnum.
constexpr std::array<LanguageRow, 12> kLanguages{ {
    { QLocale::English, "English" },
    { QLocale::Russian, "Русский" },
    { QLocale::Chinese, "简体中文" },
    { QLocale::Ukrainian, "Українська" },
    { QLocale::Persian, "فارسی" },
    { QLocale::Arabic, "العربية" },
    { QLocale::Burmese, "မြန်မာဘာသာ" },
    { QLocale::Urdu, "اُرْدُوْ" },
    { QLocale::Hindi, "हिन्दी" },
    { QLocale::Spanish, "Español" },
    { QLocale::Korean, "한국어" },
    { QLocale::French, "Français" },
} };

bool listed(int language) { return language >= 0 && language < int(kLanguages.size()); }

} // namespace

int languageCount() { return QMetaEnum::fromType<AvailableLanguageEnum>().keyCount(); }

AvailableLanguageEnum fromQtLanguage(QLocale::Language language)
{
    for (size_t i = 0; i < kLanguages.size(); ++i) {
        if (kLanguages[i].qtLanguage == language)
            return AvailableLanguageEnum(i);
    }
    return English;
}

QLocale::Language toQtLanguage(int language)
{
    return listed(language) ? kLanguages[size_t(language)].qtLanguage : QLocale::English;
}

QString nativeName(int language)
{
    return listed(language) ? QString::fromUtf8(kLanguages[size_t(language)].nativeName) : QString();
}

} // namespace corvel::LanguageSettings
