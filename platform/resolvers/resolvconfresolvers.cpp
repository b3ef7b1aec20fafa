/*
 * Replaces the resolver file while links have servers and restores afterwards what stood there.
 * apply() first keeps the user's file, or the target of the user's link, in the state folder, then
 * records the link's servers and writes the merged list. revert() drops the link and either writes
 * the list of the links left or puts the kept copy back. The copy on disk is the mark that there
 * is something to restore, also for a later process, so it must exist before the first write and
 * go only after the restore.
 */
#include "platform/resolvers/resolvconfresolvers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace corvel {

namespace {

// The call and the file it was on: "open /etc/resolv.conf".
platform::Failure failedOn(const char *call, const QString &path, int error)
{
    return platform::Failure::system(std::string(call) + ' ' + QFile::encodeName(path).toStdString(), error);
}

// A Qt file operation, in Qt's words for why it failed.
platform::Failure qtFileFailed(const char *call, const QFileDevice &file)
{
    return platform::Failure::refused(std::string(call) + ' ' + QFile::encodeName(file.fileName()).toStdString(),
                                      file.errorString().toStdString());
}

// Written in place: the file may be a mount point (a mount namespace's own
// file), which a rename cannot replace. A file made here gets the mode.
platform::Status writeInPlace(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, so the text cannot
    // end up in the file behind it; writeOwn() removes such a link first. The mode counts only
    // when the file is created, an existing one keeps its own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          mode);
    if (fd < 0)
        return failedOn("open", path, errno);
    qsizetype done = 0;
    // write() may take less than it was given: of 100 bytes perhaps 60, then the remaining 40 from
    // the moved start. EINTR repeats the same piece, while a return of 0 ends as EIO, since
    // repeating it might never finish.
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Built before close(), which may overwrite errno.
            const platform::Failure failure = failedOn("write", path, written < 0 ? errno : EIO);
            ::close(fd);
            return failure;
        }
        done += written;
    }
    ::fsync(fd);
    ::close(fd);
    return {};
}

// The user's file kept aside is root's alone: it may name what the user's
// network is (search domains, resolvers of a company's network). Made whole
// beside its place, then put there.
platform::Status writeKept(const QString &path, const QByteArray &content)
{
    // A half-written copy at the final path would pass for the user's file, so the rename puts it
    // there in one step. A leftover of the same name is unlinked first: only a newly created file
    // gets mode 0600.
    const QString made = path + QStringLiteral(".new");
    ::unlink(QFile::encodeName(made).constData());
    if (const platform::Status written = writeInPlace(made, content, 0600); !written)
        return written;
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0) {
        const platform::Failure failure = failedOn("rename", made, errno);
        ::unlink(QFile::encodeName(made).constData());
        return failure;
    }
    return {};
}

} // namespace

ResolvConfResolvers::ResolvConfResolvers(QString resolvConfPath, QString stateFolder)
    : m_path(std::move(resolvConfPath)), m_stateFolder(std::move(stateFolder))
{
}

QString ResolvConfResolvers::keptFilePath() const
{
    return QDir(m_stateFolder).filePath(QStringLiteral("resolv.conf.user"));
}

QString ResolvConfResolvers::keptLinkPath() const
{
    return QDir(m_stateFolder).filePath(QStringLiteral("resolv.conf.user-link"));
}

bool ResolvConfResolvers::holdsUserFile() const
{
    // Asks the disk and not a member, so a copy left by an earlier process counts too.
    return QFileInfo::exists(keptFilePath()) || QFileInfo::exists(keptLinkPath());
}

QByteArray ResolvConfResolvers::contentFor(const QList<QHostAddress> &servers)
{
    QByteArray text = "# Set by KestrelYard while its tunnel is up; the previous file comes back when it ends.\n";
    for (const QHostAddress &server : servers)
        text += "nameserver " + server.toString().toLatin1() + '\n';
    return text;
}

platform::Status ResolvConfResolvers::keepUserFile()
{
    // The file may already hold the service's own text by now; a second copy would overwrite the
    // user's with it.
    if (holdsUserFile())
        return {}; // kept by an earlier change, and still the user's
    std::error_code made;
    // The return value is no use here, being false also for a folder that already exists; only the
    // error code tells of a failure.
    std::filesystem::create_directories(QFile::encodeName(m_stateFolder).toStdString(), made);
    if (made)
        return failedOn("mkdir", m_stateFolder, made.value());
    const QFileInfo info(m_path);
    if (info.isSymLink()) {
        char target[4096];
        // The link's text is kept, not the content behind it, so a relative target such as
        // "../run/x" comes back unchanged. readlink() adds no zero byte, which is why the length
        // goes along.
        const ssize_t length = ::readlink(QFile::encodeName(m_path).constData(), target, sizeof(target) - 1);
        if (length <= 0)
            return failedOn("readlink", m_path, length < 0 ? errno : ENOENT);
        return writeKept(keptLinkPath(), QByteArray(target, length));
    }
    QFile user(m_path);
    QByteArray content;
    // A missing file is kept as an empty copy, so holdsUserFile() is true for it as well; the
    // restore then leaves an empty file.
    if (user.exists()) {
        if (!user.open(QIODevice::ReadOnly))
            return qtFileFailed("open", user);
        content = user.readAll();
    }
    return writeKept(keptFilePath(), content);
}

platform::Status ResolvConfResolvers::writeOwn()
{
    QList<QHostAddress> servers;
    // Duplicates go, first places stay: a link with servers A and B followed by one with B and C
    // gives A, B, C.
    for (const auto &[index, linkServers] : std::as_const(m_links)) {
        for (const QHostAddress &server : linkServers) {
            if (!servers.contains(server))
                servers.append(server);
        }
    }
    // A link stays a link of the user's: ours replaces it by a file.
    if (QFileInfo(m_path).isSymLink() && ::unlink(QFile::encodeName(m_path).constData()) != 0)
        return failedOn("unlink", m_path, errno);
    return writeInPlace(m_path, contentFor(servers));
}

// The kept copy is removed only after the link or the file is back, so that a failed restore can
// be tried again from it. Without a copy there is nothing to restore, which counts as done.
platform::Status ResolvConfResolvers::putUserFileBack()
{
    if (QFileInfo::exists(keptLinkPath())) {
        QFile kept(keptLinkPath());
        if (!kept.open(QIODevice::ReadOnly))
            return qtFileFailed("open", kept);
        const QByteArray target = kept.readAll();
        ::unlink(QFile::encodeName(m_path).constData());
        // symlink() refuses a name that exists, hence the unlink before it.
        if (::symlink(target.constData(), QFile::encodeName(m_path).constData()) != 0)
            return failedOn("symlink", m_path, errno);
        QFile::remove(keptLinkPath());
        return {};
    }
    if (!QFileInfo::exists(keptFilePath()))
        return {};
    QFile kept(keptFilePath());
    if (!kept.open(QIODevice::ReadOnly))
        return qtFileFailed("open", kept);
    if (const platform::Status written = writeInPlace(m_path, kept.readAll()); !written)
        return written;
    QFile::remove(keptFilePath());
    return {};
}

platform::Status ResolvConfResolvers::apply(quint32 linkIndex, const QList<QHostAddress> &servers)
{
    if (servers.isEmpty())
        return revert(linkIndex);
    // Comes before m_links changes: if keeping fails, neither the file nor the list of links has
    // been touched.
    if (const platform::Status kept = keepUserFile(); !kept)
        return kept;
    // A link already listed keeps its place in the order and only gets its new servers.
    const auto it = std::find_if(m_links.begin(), m_links.end(), [&](const auto &link) { return link.first == linkIndex; });
    if (it != m_links.end())
        it->second = servers;
    else
        m_links.append({ linkIndex, servers });
    return writeOwn();
}

platform::Status ResolvConfResolvers::revert(quint32 linkIndex)
{
    // With links 3 and 5 listed, reverting 3 writes the file with the servers of 5 alone;
    // reverting 5 then restores the user's file. An unknown index removes nothing and takes the
    // same path.
    m_links.removeIf([&](const auto &link) { return link.first == linkIndex; });
    if (!m_links.isEmpty())
        return writeOwn();
    return putUserFileBack();
}

void ResolvConfResolvers::recoverLeftovers()
{
    // No link of this process counts any more, so the copy goes back whatever was listed. The
    // result is dropped as there is no caller to take it; after a failed write the copy is still
    // there for the next attempt.
    m_links.clear();
    (void)putUserFileBack();
}

} // namespace corvel
