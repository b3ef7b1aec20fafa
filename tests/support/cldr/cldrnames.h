#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// CLDR's place names as Debian's ICU has them: what the window's location
// list is checked against. Languages are the window's codes ("zh",
// "zh-Hant", "en", ...).
namespace cldr {

// The window's languages with ICU's locale of each.
const QList<std::pair<QString, QByteArray>> &windowLanguages();

// The display name of a region code in a language; empty when ICU has none
// in that language.
QString regionName(const QString &code, const QString &language);

// The name of a time zone's exemplar city ("Europe/London") in a language.
QString cityName(const QString &zone, const QString &language);

} // namespace cldr
