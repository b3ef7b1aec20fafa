#include "platform/resolvers/resolvconfresolvers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corvel {

namespace {

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Written in place: the file may be a mount point (a mount namespace's own
// file), which a rename cannot replace.
QString writeInPlace(const QString &path, const QByteArray &content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0644);
    if (fd < 0)
        return systemError(QStringLiteral("cannot write %1").arg(path));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const QString error = systemError(QStringLiteral("cannot write %1").arg(path));
            ::close(fd);
            return error;
        }
        done += written;
    }
    ::fsync(fd);
    ::close(fd);
    return {};
}

QString writeKept(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QStringLiteral("cannot keep the user's resolver file in %1").arg(path);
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
    return QFileInfo::exists(keptFilePath()) || QFileInfo::exists(keptLinkPath());
}

QByteArray ResolvConfResolvers::contentFor(const QList<QHostAddress> &servers)
{
    QByteArray text = "# Set by KestrelYard while its tunnel is up; the previous file comes back when it ends.\n";
    for (const QHostAddress &server : servers)
        text += "nameserver " + server.toString().toLatin1() + '\n';
    return text;
}

QString ResolvConfResolvers::keepUserFile()
{
    if (holdsUserFile())
        return {}; // kept by an earlier change, and still the user's
    if (!QDir().mkpath(m_stateFolder))
        return QStringLiteral("cannot make the state folder %1").arg(m_stateFolder);
    const QFileInfo info(m_path);
    if (info.isSymLink()) {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(m_path).constData(), target, sizeof(target) - 1);
        if (length <= 0)
            return systemError(QStringLiteral("cannot read the link %1").arg(m_path));
        return writeKept(keptLinkPath(), QByteArray(target, length));
    }
    QFile user(m_path);
    QByteArray content;
    if (user.exists()) {
        if (!user.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(m_path);
        content = user.readAll();
    }
    return writeKept(keptFilePath(), content);
}

QString ResolvConfResolvers::writeOwn()
{
    QList<QHostAddress> servers;
    for (const auto &[index, linkServers] : std::as_const(m_links)) {
        for (const QHostAddress &server : linkServers) {
            if (!servers.contains(server))
                servers.append(server);
        }
    }
    // A link stays a link of the user's: ours replaces it by a file.
    if (QFileInfo(m_path).isSymLink() && ::unlink(QFile::encodeName(m_path).constData()) != 0)
        return systemError(QStringLiteral("cannot replace %1").arg(m_path));
    return writeInPlace(m_path, contentFor(servers));
}

QString ResolvConfResolvers::putUserFileBack()
{
    if (QFileInfo::exists(keptLinkPath())) {
        QFile kept(keptLinkPath());
        if (!kept.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(keptLinkPath());
        const QByteArray target = kept.readAll();
        ::unlink(QFile::encodeName(m_path).constData());
        if (::symlink(target.constData(), QFile::encodeName(m_path).constData()) != 0)
            return systemError(QStringLiteral("cannot link %1 again").arg(m_path));
        QFile::remove(keptLinkPath());
        return {};
    }
    if (!QFileInfo::exists(keptFilePath()))
        return {};
    QFile kept(keptFilePath());
    if (!kept.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(keptFilePath());
    if (QString error = writeInPlace(m_path, kept.readAll()); !error.isEmpty())
        return error;
    QFile::remove(keptFilePath());
    return {};
}

QString ResolvConfResolvers::apply(quint32 linkIndex, const QList<QHostAddress> &servers)
{
    if (servers.isEmpty())
        return revert(linkIndex);
    if (QString error = keepUserFile(); !error.isEmpty())
        return error;
    const auto it = std::find_if(m_links.begin(), m_links.end(), [&](const auto &link) { return link.first == linkIndex; });
    if (it != m_links.end())
        it->second = servers;
    else
        m_links.append({ linkIndex, servers });
    return writeOwn();
}

QString ResolvConfResolvers::revert(quint32 linkIndex)
{
    m_links.removeIf([&](const auto &link) { return link.first == linkIndex; });
    if (!m_links.isEmpty())
        return writeOwn();
    return putUserFileBack();
}

void ResolvConfResolvers::recoverLeftovers()
{
    m_links.clear();
    putUserFileBack();
}

} // namespace corvel
