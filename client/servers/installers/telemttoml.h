#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace corvel {

// One "key = value" pair of a TOML file, with the table it sits in.
struct TomlEntry
{
    // The table as "[name]", "[a.b]" (or "[[name]]" in an array of tables)
    // with a dotted key's leading parts added; empty before the first table.
    QString section;
    QString key;     // the key's last part
    QString value;   // a string's contents, an integer in decimal, or the other values' text
};

// Reads the TOML subset that the Telemt configuration is made of: tables and
// arrays of tables, bare, quoted and dotted keys, basic and literal strings
// (multi-line ones too) with every escape, integers, booleans and the other
// bare values; arrays and inline tables come back as their text. A line that
// is none of these is skipped, so a broken value never hides the next line.
QList<TomlEntry> readTomlEntries(const QByteArray &text);

} // namespace corvel
