#include "common/settings/settingsfilesnapshot.h"

#include "common/settings/inisettingsparser.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>
#include <time.h>

namespace {
// How far a file's time may trail the wall clock at a change: a tick of the
// kernel's coarse clock (at most 10 ms), with room; whole seconds (FAT: two)
// where the file system keeps no fractions.
constexpr qint64 kFineTickNs = 50'000'000;
constexpr qint64 kWholeSecondsTickNs = 2'000'000'000;

qint64 wallClockNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The tick of the coarse clock the kernel stamps a file's changes with.
qint64 coarseTickNs()
{
    timespec resolution = {};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0)
        return kFineTickNs;
    return qint64(resolution.tv_sec) * 1'000'000'000 + resolution.tv_nsec;
}

// What this process keeps of each settings file, with the mutex that guards it.
template<typename Value>
struct PerFile
{
    QMutex mutex;
    QHash<QString, Value> byFile;
};

// This process's writes of each file, counted: a snapshot of a file this
// process wrote again since is stale, whatever the file's times say.
PerFile<quint64> &writeCounts()
{
    static PerFile<quint64> counts;
    return counts;
}
quint64 writeCountOf(const QString &fileName)
{
    QMutexLocker lock(&writeCounts().mutex);
    return writeCounts().byFile.value(fileName);
}
quint64 countWrite(const QString &fileName)
{
    QMutexLocker lock(&writeCounts().mutex);
    return ++writeCounts().byFile[fileName];
}

// SHA-256 of a file's bytes, through OpenSSL (several times Qt's own on a
// long server list). Empty when OpenSSL fails: nothing then matches it.
class ContentDigest
{
public:
    ContentDigest() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(QByteArrayView bytes)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size())) == 1;
    }
    QByteArray result()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &size) != 1)
            return {};
        return QByteArray(reinterpret_cast<const char *>(digest), qsizetype(size));
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
    bool m_ok = false;
};

QByteArray digestOf(const QByteArrayList &pieces)
{
    ContentDigest digest;
    for (const QByteArray &piece : pieces)
        digest.add(piece);
    return digest.result();
}

QByteArray digestOf(QByteArrayView bytes)
{
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

// A file's bytes, mapped rather than copied: the file may hold megabytes of
// escaped server list. Nothing when it cannot be opened.
struct FileBytes
{
    explicit FileBytes(const QString &fileName) : file(fileName)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = file.size();
        if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
            text = QByteArrayView(mapped, size);
        } else {
            copy = file.readAll();
            text = copy;
        }
        opened = true;
    }
    QFile file;
    QByteArray copy;
    QByteArrayView text;
    bool opened = false;
};

// The last snapshot of each file read in this process: another store of the
// same file takes it while the file is unchanged, as QSettings shares what it
// read between its objects. Its values are shared, not copied.
PerFile<SettingsFileSnapshot> &cache()
{
    static PerFile<SettingsFileSnapshot> snapshots;
    return snapshots;
}

} // namespace

std::optional<SettingsFileSnapshot> SettingsFileSnapshot::read(const QString &fileName)
{
    QMutexLocker lock(&cache().mutex);
    QHash<QString, SettingsFileSnapshot> &cached = cache().byFile;
    if (const auto found = cached.constFind(fileName); found != cached.cend() && found->isCurrent())
        return *found;
    std::optional<SettingsFileSnapshot> snapshot = readFile(fileName);
    if (snapshot)
        cached.insert(fileName, *snapshot);
    else
        cached.remove(fileName);
    return snapshot;
}

std::optional<qint64> SettingsFileSnapshot::markWrite(int fd, const QString &fileName)
{
    // The kernel's coarse time trails the fine clock by at most a tick: the
    // rename after this, and every change after that, is stamped later.
    qint64 marked = wallClockNs() - 2 * coarseTickNs();
    // Later than the file it replaces too, even in milliseconds: QSettings
    // takes a file of the same size and millisecond time as the one it read.
    const Stamp replaced = stampOf(fileName);
    if (replaced.exists)
        marked = std::max(marked, replaced.modifiedNs + 1'000'000);
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(marked / 1'000'000'000), long(marked % 1'000'000'000)}};
    if (::futimens(fd, times) != 0)
        return std::nullopt;
    return marked;
}

SettingsFileSnapshot SettingsFileSnapshot::written(const QString &fileName, QMap<QString, QVariant> values,
                                                   const QByteArrayList &bytes, std::optional<qint64> marked)
{
    const qint64 checkedAt = wallClockNs();
    SettingsFileSnapshot snapshot;
    snapshot.m_fileName = fileName;
    snapshot.m_writeCount = countWrite(fileName);
    snapshot.m_stamp = stampOf(fileName);
    snapshot.m_values = std::move(values);
    // The file kept the time set, and the kernel stamped it later since (the
    // rename): any change after this write leaves it a later time or another
    // inode, unless its writer sets the times back to these on purpose. A
    // file system that rounds the time keeps the digest.
    const bool timesDecide = marked && snapshot.m_stamp.modifiedNs == *marked && *marked < snapshot.m_stamp.changedNs;
    if (!timesDecide && !snapshot.changesShowAfter(checkedAt)) {
        snapshot.m_withinTick = true;
        snapshot.m_digest = digestOf(bytes);
    }
    QMutexLocker lock(&cache().mutex);
    cache().byFile.insert(fileName, snapshot);
    return snapshot;
}

std::optional<SettingsFileSnapshot> SettingsFileSnapshot::readFile(const QString &fileName)
{
    const qint64 checkedAt = wallClockNs();
    SettingsFileSnapshot snapshot;
    snapshot.m_fileName = fileName;
    snapshot.m_writeCount = writeCountOf(fileName);
    snapshot.m_stamp = stampOf(fileName);
    std::optional<FileBytes> bytes;
    if (snapshot.m_stamp.exists && snapshot.m_stamp.size > 0) {
        if (!bytes.emplace(fileName).opened)
            return std::nullopt;
        std::optional<QMap<QString, QVariant>> values = corvel::parseIniSettings(bytes->text);
        if (!values)
            return std::nullopt;
        snapshot.m_values = std::move(*values);
    }
    // Written over while it was read: what was read may be half of each.
    if (stampOf(fileName) != snapshot.m_stamp)
        return std::nullopt;
    if (!snapshot.changesShowAfter(checkedAt)) {
        snapshot.m_withinTick = true;
        snapshot.m_digest = digestOf(bytes ? bytes->text : QByteArrayView());
    }
    return snapshot;
}

bool SettingsFileSnapshot::isCurrent() const
{
    if (writeCountOf(m_fileName) != m_writeCount || stampOf(m_fileName) != m_stamp)
        return false;
    if (!m_withinTick)
        return true;
    const qint64 checkedAt = wallClockNs();
    if (!bytesUnchanged())
        return false;
    // Past the tick, a later write shows in the times.
    if (changesShowAfter(checkedAt)) {
        m_withinTick = false;
        m_digest.clear();
    }
    return true;
}

bool SettingsFileSnapshot::changesShowAfter(qint64 checkedAtNs) const
{
    if (!m_stamp.exists)
        return true; // a file made later is seen to exist
    const bool wholeSeconds = m_stamp.modifiedNs % 1'000'000'000 == 0 && m_stamp.changedNs % 1'000'000'000 == 0;
    const qint64 tick = wholeSeconds ? kWholeSecondsTickNs : kFineTickNs;
    return std::max(m_stamp.modifiedNs, m_stamp.changedNs) + tick < checkedAtNs;
}

bool SettingsFileSnapshot::bytesUnchanged() const
{
    if (m_digest.isEmpty())
        return false;
    const FileBytes bytes(m_fileName);
    if (!bytes.opened)
        return false;
    // Read while a write went on: the stamp tells.
    return digestOf(bytes.text) == m_digest && stampOf(m_fileName) == m_stamp;
}

SettingsFileSnapshot::Stamp SettingsFileSnapshot::stampOf(const QString &fileName)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return {};
    return {true,
            qint64(status.st_size),
            quint64(status.st_dev),
            quint64(status.st_ino),
            qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}
