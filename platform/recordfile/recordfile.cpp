/*
 * Keeps one small record on disk and swaps it whole. Replacing it makes the folder, fills and
 * syncs a temporary file beside the record, renames it over the old one and then syncs the folder;
 * that order is what leaves either the old or the new contents after a crash. Reading is capped by
 * the caller, and a missing file counts as an empty answer, not a failure.
 */
#include "platform/recordfile/recordfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvel::platform {

namespace {

// A record is its owner's alone to read.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Makes the folder and its missing parents, their owner's only.
Status makeFolder(const std::filesystem::path &folder)
{
    // Tries the deepest folder first and climbs only on ENOENT: for "a/b/c" with only "a" present,
    // "a/b" is made by the recursive call and "a/b/c" by the second mkdir below. An empty path
    // ends the climb for relative paths.
    if (folder.empty() || ::mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST)
        return {};
    if (errno != ENOENT)
        return Failure::system("mkdir", errno);
    if (const Status parent = makeFolder(folder.parent_path()); !parent)
        return parent;
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return Failure::system("mkdir", errno);
    return {};
}

Status writeAll(int fd, std::string_view contents)
{
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so EIO stands in for it.
        if (written <= 0)
            return Failure::system("write", written < 0 ? errno : EIO);
        contents.remove_prefix(std::size_t(written));
    }
    return {};
}

} // namespace

DiskRecordFile::DiskRecordFile(std::filesystem::path path)
    : m_path(std::move(path))
{
}

Result<std::optional<std::string>> DiskRecordFile::read(std::size_t maxBytes)
{
    // O_NOFOLLOW makes the open fail when the record itself is a symbolic link.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return Failure::system("open", errno);
    }
    std::string contents;
    char buffer[4096];
    Status read;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read = Failure::system("read", errno);
            break;
        }
        if (n == 0)
            break;
        // Checked before appending, so contents never grows past maxBytes: with a limit of 5000
        // and a 6000-byte file, the second chunk would make 4096 + 1904 and gives EFBIG.
        if (contents.size() + std::size_t(n) > maxBytes) {
            read = Failure::system("read", EFBIG);
            break;
        }
        contents.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (!read)
        return read.failure();
    return std::optional<std::string>(std::move(contents));
}

Status DiskRecordFile::replace(std::string_view contents)
{
    if (const Status folder = makeFolder(m_path.parent_path()); !folder)
        return folder;
    const std::filesystem::path temporary = m_path.string() + ".tmp";
    // O_TRUNC clears what an interrupted earlier replace may have left under this name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0)
        return Failure::system("open", errno);
    Status written = writeAll(fd, contents);
    // The mode asked for at creation is cut by the umask; an old file keeps its own.
    if (written && ::fchmod(fd, kFileMode) != 0)
        written = Failure::system("fchmod", errno);
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (written && ::fsync(fd) != 0)
        written = Failure::system("fsync", errno);
    ::close(fd);
    if (written && std::rename(temporary.c_str(), m_path.c_str()) != 0)
        written = Failure::system("rename", errno);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename itself lasts once the folder is on the disk.
    const int folder = ::open(m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the new contents are already in place, even when a failure is returned.
    if (folder < 0)
        return Failure::system("open", errno);
    const bool synced = ::fsync(folder) == 0;
    const int syncError = errno;
    ::close(folder);
    return synced ? Status() : Status(Failure::system("fsync", syncError));
}

Status DiskRecordFile::remove()
{
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return Failure::system("unlink", errno);
    return {};
}

} // namespace corvel::platform
