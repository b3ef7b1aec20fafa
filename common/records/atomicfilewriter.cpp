#include "common/records/atomicfilewriter.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace corvel {

namespace {

bool writeSynced(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A temporary file beside the target, renamed over it: the rename replaces
// the old file in one step on every platform the client runs on.
bool writeUnsynced(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error)
        return false;
    file.setAutoRemove(false); // it is the target now
    return true;
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, Durability durability)
{
    return durability == Durability::Synced ? writeSynced(path, bytes) : writeUnsynced(path, bytes);
}

} // namespace corvel
