#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>

// Texts that read the same in a language as in English by nature, each kind
// with its reason: what the window's text checks accept as translated.
namespace sametexts {

// Names of the product, of the platform, of protocols, of units and of the
// time standard (UTC), and marks: the same in every language.
inline const QSet<QString> &everywhere()
{
    static const QSet<QString> texts = {
        "KYVPN", "KY VPN", "VPN", "UDP", "TCP", "IKEv2", "OpenVPN", "WireGuard", "Xray", "VLESS", "VIP", "API", "ID",
        "IP",    "DNS",    "Email", "E-mail", "OK", "UTC", "Windows",
    };
    return texts;
}

// Words a language takes over from English unchanged: loan words, "e-mail"
// as Russian writes it, the minute's symbol, and the Latin day periods of
// Hindi's date format.
inline const QHash<QString, QSet<QString>> &inLanguage()
{
    static const QHash<QString, QSet<QString>> words = {
        { "de", { "Online", "Global", "Route", "Routing", "Installation", "Feedback", "Status", "Name" } },
        { "fr", { "Global", "Installation", "Diagnostic" } },
        { "es", { "Global", "min" } },
        { "pt", { "Global", "Feedback", "min" } },
        { "id", { "Global", "Node" } },
        { "tr", { "Global" } },
        { "ru", { "e-mail" } },
        { "hi", { "AM", "PM" } },
    };
    return words;
}

// Words Japanese writes exactly as the Chinese source.
inline const QSet<QString> &japaneseAsSource()
{
    static const QSet<QString> words = { "保存", "最小化" };
    return words;
}

// The languages' own names on the language page, written in their language
// whatever the window's.
inline const QSet<QString> &languageNames()
{
    static const QSet<QString> names = { "简体中文", "繁體中文", "日本語" };
    return names;
}

// Whether an English text may stand unchanged in the language: a name of
// the kind above, a word the language takes over, or only data (numbers,
// marks).
inline bool allowed(const QString &english, const QString &language)
{
    static const QRegularExpression dataOnly(QStringLiteral("^[\\d\\s\\p{P}\\p{S}%]*$"));
    const QString trimmed = english.trimmed();
    return everywhere().contains(trimmed) || dataOnly.match(trimmed).hasMatch()
           || inLanguage().value(language).contains(trimmed);
}

} // namespace sametexts
