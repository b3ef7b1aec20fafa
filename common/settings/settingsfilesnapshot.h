#pragma once

#include <QByteArray>
#include <QByteArrayList>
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
    // What this process has just written to the file (these bytes), taken as read.
    static SettingsFileSnapshot written(const QString &fileName, QMap<QString, QVariant> values,
                                        const QByteArrayList &bytes);

    // False once anyone wrote, replaced or removed the file since it was read.
    bool isCurrent() const;
    const QMap<QString, QVariant> &values() const { return m_values; }

private:
    // A file's times tick coarsely (a tick of the kernel's clock, whole
    // seconds on some file systems), and a freed inode is handed out again:
    // a file written again within the tick of its last change may keep its
    // size, times and inode. Its bytes tell it apart then (see isCurrent()).
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &other) const = default;
    };
    static Stamp stampOf(const QString &fileName);
    static std::optional<SettingsFileSnapshot> readFile(const QString &fileName);
    // Whether a write after `checkedAtNs` (the wall clock before the file was
    // last read or checked) would leave times other than the stamp's.
    bool changesShowAfter(qint64 checkedAtNs) const;
    // Whether the file's bytes are still those read, within the last tick.
    bool bytesUnchanged() const;

    QString m_fileName;
    Stamp m_stamp;
    // Read within the tick of the file's last change: its bytes are checked
    // against their digest until the tick has passed.
    mutable bool m_withinTick = false;
    mutable QByteArray m_digest;
    QMap<QString, QVariant> m_values;
};
