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
    // Gives the new file of a write (every byte written and flushed, not yet
    // renamed over `fileName`) a modification time of the fine clock set
    // just before the coarse tick the kernel stamps changes with: any later
    // change of the file by the kernel's clock then shows in its times,
    // within the same tick too. The time set, or nothing when it could not be.
    static std::optional<qint64> markWrite(int fd, const QString &fileName);
    // What this process has just written to the file (these bytes), taken as
    // read; `marked`: what markWrite() answered for it.
    static SettingsFileSnapshot written(const QString &fileName, QMap<QString, QVariant> values,
                                        const QByteArrayList &bytes, std::optional<qint64> marked);

    // False once anyone wrote, replaced or removed the file since it was read.
    bool isCurrent() const;
    const QMap<QString, QVariant> &values() const { return m_values; }

private:
    // A file's times tick coarsely (a tick of the kernel's clock, whole
    // seconds on some file systems), and a freed inode is handed out again:
    // a file written again within the tick of its last change may keep its
    // size, times and inode. What tells it apart costs a stat: this
    // process's count of its own writes of the file, and the time markWrite()
    // gave a file this process wrote. Only a snapshot neither decides (read
    // within the tick of another writer's change, or written where the file
    // system did not keep the time set) checks its bytes against their digest
    // until the tick has passed (see isCurrent()).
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
    // This process's writes of the file when the snapshot was made.
    quint64 m_writeCount = 0;
    // Read within the tick of the file's last change: its bytes are checked
    // against their digest until the tick has passed.
    mutable bool m_withinTick = false;
    mutable QByteArray m_digest;
    QMap<QString, QVariant> m_values;
};
