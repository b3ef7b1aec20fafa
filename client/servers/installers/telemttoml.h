#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvel {

// One "key = value" line of a TOML file, with the table it sits in.
struct TomlEntry
{
    QString section; // the table header as "[name]", "[a.b]"; empty before the first one
    QString key;
    QString value;   // a string's contents, or the bare value's text
};

// Reads the simple TOML that the Telemt configuration is made of, line by
// line: tables, bare and quoted keys, basic and literal strings, bare values
// and comments. Arrays, inline tables and multi-line strings come back as
// their text; lines that are none of these are skipped.
QList<TomlEntry> readTomlEntries(const QByteArray &text);

} // namespace corvel
