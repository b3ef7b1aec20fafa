#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// What a settings file holds, read in one pass and without QSettings, which
// reads and splits the whole file as soon as it is made and then unescapes
// long values a character at a time. It stays tied to the file: isCurrent()
// says whether the file still holds what was read.
class SettingsFileSnapshot
{
public:
    // Nothing when the file cannot be read here as QSettings would read it,
    // or when another writer replaced it while it was read. A missing file
    // reads as empty, as QSettings reads it.
    static std::optional<SettingsFileSnapshot> read(const QString &fileName);
    // What this process has just written to the file, taken as read.
    static SettingsFileSnapshot written(const QString &fileName, QMap<QString, QVariant> values);

    // False once anyone wrote, replaced or removed the file since it was read.
    bool isCurrent() const;
    const QMap<QString, QVariant> &values() const { return m_values; }

private:
    // File times tick coarsely (milliseconds): the file's identity tells a
    // replaced file apart too, as every write of QSettings makes a new file.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime metadataChanged;
        quint64 identity = 0;
        bool operator==(const Stamp &other) const = default;
    };
    static Stamp stampOf(const QString &fileName);
    static std::optional<SettingsFileSnapshot> readFile(const QString &fileName);

    QString m_fileName;
    Stamp m_stamp;
    QMap<QString, QVariant> m_values;
};
