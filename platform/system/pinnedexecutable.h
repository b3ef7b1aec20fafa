#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace corvel {

// A program file held open from its identity check to its start, so that
// what runs is the very file that was checked, even if the path is replaced
// meanwhile.
class PinnedExecutable
{
public:
    enum class Refusal {
        None,
        NotARegularFile,   // missing, a folder, a device, or a symbolic link
        LinkedPath,        // the path reaches the file through a link
        Unreadable,
        WritableByOthers,  // the file or its folder can be written by anyone but the owner
    };

    ~PinnedExecutable();
    PinnedExecutable(PinnedExecutable &&other) noexcept;
    PinnedExecutable &operator=(PinnedExecutable &&other) noexcept;
    PinnedExecutable(const PinnedExecutable &) = delete;
    PinnedExecutable &operator=(const PinnedExecutable &) = delete;

    // Opens the file at an absolute path; check refusal() before using it.
    static PinnedExecutable open(const QString &path);

    Refusal refusal() const { return m_refusal; }
    // The open file's descriptor, for reading it; -1 when the open was refused.
    int descriptor() const { return m_refusal == Refusal::None ? m_fd : -1; }
    // The open file's size in bytes; -1 when the open was refused.
    qint64 size() const;
    // SHA-256 of the open file's whole content, 64 lower-case hex digits;
    // empty when it cannot be read.
    QByteArray sha256Hex() const;
    // Starts the open file, not whatever the path names now.
    void start(QProcess &process, const QStringList &arguments) const;
    // Starts the open file as a process of its own that outlives this one,
    // in `workingDirectory`. False when it did not start; else its id in `pid`.
    bool startDetached(const QStringList &arguments, const QString &workingDirectory, qint64 *pid) const;

private:
    PinnedExecutable() = default;
    QString imagePath() const;

    int m_fd = -1;
    Refusal m_refusal = Refusal::None;
};

} // namespace corvel
