#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

namespace corvel {

// The languages of the compiled translations and the legacy pages. Number 6
// (Burmese) is no language of the list: neither the window nor the
// translations were ever written in it, so offering it would only show
// English under a Burmese name. A stored Burmese reads as English, as every
// language outside the list does.
namespace LanguageSettings {
Q_NAMESPACE

enum AvailableLanguageEnum {
    English = 0,
    Russian,
    China_cn,
    Ukrainian,
    Persian,
    Arabic,
    Urdu = 7,
    Hindi,
    Spanish,
    Korean,
    French,
};
Q_ENUM_NS(AvailableLanguageEnum)

// The languages in list order.
QList<AvailableLanguageEnum> languages();
// The list language of Qt's language; English for every language not listed.
AvailableLanguageEnum fromQtLanguage(QLocale::Language language);
// Qt's language of a list language; English for values outside the list.
QLocale::Language toQtLanguage(int language);
// The name the language has in itself; empty outside the list.
QString nativeName(int language);

} // namespace LanguageSettings

} // namespace corvel
