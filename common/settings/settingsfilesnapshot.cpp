#include "common/settings/settingsfilesnapshot.h"

#include "common/settings/inisettingsparser.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// The last snapshot of each file read in this process: another store of the
// same file takes it while the file is unchanged, as QSettings shares what it
// read between its objects. Its values are shared, not copied.
QMutex &cacheMutex()
{
    static QMutex mutex;
    return mutex;
}
QHash<QString, SettingsFileSnapshot> &cache()
{
    static QHash<QString, SettingsFileSnapshot> snapshots;
    return snapshots;
}
} // namespace

std::optional<SettingsFileSnapshot> SettingsFileSnapshot::read(const QString &fileName)
{
    QMutexLocker lock(&cacheMutex());
    if (const auto cached = cache().constFind(fileName); cached != cache().cend() && cached->isCurrent())
        return *cached;
    std::optional<SettingsFileSnapshot> snapshot = readFile(fileName);
    if (snapshot)
        cache().insert(fileName, *snapshot);
    else
        cache().remove(fileName);
    return snapshot;
}

SettingsFileSnapshot SettingsFileSnapshot::written(const QString &fileName, QMap<QString, QVariant> values)
{
    SettingsFileSnapshot snapshot;
    snapshot.m_fileName = fileName;
    snapshot.m_stamp = stampOf(fileName);
    snapshot.m_values = std::move(values);
    QMutexLocker lock(&cacheMutex());
    cache().insert(fileName, snapshot);
    return snapshot;
}

std::optional<SettingsFileSnapshot> SettingsFileSnapshot::readFile(const QString &fileName)
{
    SettingsFileSnapshot snapshot;
    snapshot.m_fileName = fileName;
    snapshot.m_stamp = stampOf(fileName);
    if (snapshot.m_stamp.exists && snapshot.m_stamp.size > 0) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Mapped, not copied: the file may hold megabytes of escaped server list.
        const qint64 size = file.size();
        QByteArray copy;
        QByteArrayView text;
        if (uchar *mapped = file.map(0, size)) {
            text = QByteArrayView(mapped, size);
        } else {
            copy = file.readAll();
            text = copy;
        }
        std::optional<QMap<QString, QVariant>> values = corvel::parseIniSettings(text);
        if (!values)
            return std::nullopt;
        snapshot.m_values = std::move(*values);
    }
    // Written over while it was read: what was read may be half of each.
    if (stampOf(fileName) != snapshot.m_stamp)
        return std::nullopt;
    return snapshot;
}

bool SettingsFileSnapshot::isCurrent() const
{
    return stampOf(m_fileName) == m_stamp;
}

SettingsFileSnapshot::Stamp SettingsFileSnapshot::stampOf(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    quint64 identity = 0;
#ifdef Q_OS_UNIX
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) == 0)
        identity = quint64(status.st_ino);
#endif
    return {true, info.size(), info.lastModified(), info.metadataChangeTime(), identity};
}
