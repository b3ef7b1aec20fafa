#pragma once

#include <QString>

#include <memory>

#include "platform/faults/result.h"

class QLockFile;

namespace corvel::platform {

// The lock file of a file that several writers replace (QSettings' "<file>.lock"),
// held the way Qt's QLockFile holds it, so each side waits for the other: made
// exclusively, naming this process, with the native locks on it. Unlike
// QLockFile it is not synced to the disk: it only keeps writers that are
// running apart, and one left behind by a crash is judged by the process it
// names, so nothing in it has to outlast a power cut. The write it guards pays
// for the one sync that matters. When the file is there already (another
// writer, or one left behind), QLockFile waits for it or clears it. Where the
// file system takes no native locks, it warns and holds the lock by its file
// alone, as QLockFile does.
class WriterLockFile
{
public:
    explicit WriterLockFile(const QString &path);
    ~WriterLockFile();
    WriterLockFile(const WriterLockFile &) = delete;
    WriterLockFile &operator=(const WriterLockFile &) = delete;

    // Whether the lock is held: false when another writer still holds it
    // after the wait; else the call that failed and its errno ("open",
    // "flock", "write"), or QLockFile's refusal of a file it cannot make
    // or read.
    Result<bool> tryLock(int waitMs);
    void unlock();

    // What QLockFile writes into a lock file of this process.
    static QByteArray contents();

private:
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_waited;
};

} // namespace corvel::platform
