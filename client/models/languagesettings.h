#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

namespace corvel {

// The twelve languages of the compiled translations and the legacy pages.
namespace LanguageSettings {
Q_NAMESPACE

enum AvailableLanguageEnum {
    English = 0,
    Russian,
    China_cn,
    Ukrainian,
    Persian,
    Arabic,
    Burmese,
    Urdu,
    Hindi,
    Spanish,
    Korean,
    French,
};
Q_ENUM_NS(AvailableLanguageEnum)

// The number of languages the enumeration lists.
int languageCount();
// The list language of Qt's language; English for every language not listed.
AvailableLanguageEnum fromQtLanguage(QLocale::Language language);
// Qt's language of a list language; English for values outside the list.
QLocale::Language toQtLanguage(int language);
// The name the language has in itself; empty outside the list.
QString nativeName(int language);

} // namespace LanguageSettings

} // namespace corvel
