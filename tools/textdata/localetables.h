#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The text tables of the window as translators edit them: one JSON file per
// table in a folder, every value a text or an object of texts.
class LocaleTables
{
public:
    // Reads bridge.json, fixed.json, keyed.json, diagnostics.json,
    // country-names.json, city-names.json and catalogues/<language>.json;
    // false with the reason on the first fault.
    bool load(const QString &folder, QString *error);

    // The library that holds them all, in "library" mode.
    QByteArray script() const;
    // Every Simplified Chinese text of the tables: the bridge's keys and the
    // "zh" forms of the fixed and keyed tables.
    QStringList simplifiedTexts() const;

private:
    QJsonObject m_bridge;
    QJsonObject m_catalogues;
    QJsonObject m_fixed;
    QJsonObject m_keyed;
    QJsonObject m_diagnostics;
    QJsonObject m_countryNames;
    QJsonObject m_cityNames;
};

// Reads one JSON object from a file whose leaves are all texts.
bool readTextObject(const QString &path, QJsonObject *object, QString *error);
// A value as a line of JavaScript: "var <name> = <compact JSON>;".
QByteArray scriptVariable(const char *name, const QJsonValue &value);
