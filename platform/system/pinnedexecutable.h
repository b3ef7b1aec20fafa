#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/faults/result.h"

class QProcess;

namespace corvel {

// A program file held open from its identity check to its start, so that
// what runs is the very file that was checked, even if the path is replaced
// meanwhile.
class PinnedExecutable
{
public:
    ~PinnedExecutable();
    PinnedExecutable(PinnedExecutable &&other) noexcept;
    PinnedExecutable &operator=(PinnedExecutable &&other) noexcept;
    PinnedExecutable(const PinnedExecutable &) = delete;
    PinnedExecutable &operator=(const PinnedExecutable &) = delete;

    // Opens the file at an absolute path, or refuses it with the call that
    // saw why and its errno: "lstat" with ENOENT (missing), EISDIR (a
    // folder), ELOOP (a symbolic link) or EINVAL (no regular file);
    // "realpath" with ELOOP when the path reaches the file through a link;
    // "open" or "fstat" when it cannot be read, "fstat" with ESTALE when
    // another file took its place meanwhile; "file mode" or "folder mode"
    // with EACCES when anyone but the owner may write the file or its folder.
    static platform::Result<PinnedExecutable> open(const QString &path);

    // The open file's descriptor, for reading it.
    int descriptor() const { return m_fd; }
    // The open file's size in bytes.
    platform::Result<qint64> size() const;
    // SHA-256 of the open file's whole content, 64 lower-case hex digits.
    platform::Result<QByteArray> sha256Hex() const;
    // Starts the open file, not whatever the path names now.
    void start(QProcess &process, const QStringList &arguments) const;
    // Starts the open file as a process of its own that outlives this one,
    // in `workingDirectory`; its process id.
    platform::Result<qint64> startDetached(const QStringList &arguments, const QString &workingDirectory) const;

private:
    explicit PinnedExecutable(int fd) : m_fd(fd) {}
    QString imagePath() const;

    int m_fd = -1;
};

} // namespace corvel
