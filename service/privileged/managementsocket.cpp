#include "service/privileged/managementsocket.h"

#include <QFile>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/openvpn/managementsocketpath.h"
#include "platform/folders/privatefolders.h"
#include "platform/system/owneddescriptor.h"

namespace corvel {

namespace {

// Walks the clean absolute path one component at a time from the root, never
// through a link; the descriptor of the socket, or -1.
int openOwnSocket(const QByteArray &path, quint32 userId)
{
    const QList<QByteArray> components = path.mid(1).split('/');
    const qsizetype last = components.size() - 1;
    platform::OwnedDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; i < last && folder.get() >= 0; ++i) {
        folder.reset(::openat(folder.get(), components.at(i).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The runtime folder and "kestrelyard" in it.
        struct stat status {};
        if (i >= last - 2 && folder.get() >= 0
            && (::fstat(folder.get(), &status) != 0 || !platform::isOwnersOnlyFolder(status, userId)))
            return -1;
    }
    if (folder.get() < 0)
        return -1;
    platform::OwnedDescriptor socket(::openat(folder.get(), components.at(last).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (socket.get() < 0 || ::fstat(socket.get(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != userId)
        return -1;
    return socket.release();
}

} // namespace

ManagementSocketHandle::~ManagementSocketHandle()
{
    close();
}

void ManagementSocketHandle::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool ManagementSocketHandle::open(const QString &path, const std::optional<CallerIdentity> &caller)
{
    close();
    if (!isManagementSocketPath(path))
        return false;
    const QByteArray encodedPath = QFile::encodeName(path);
    const quint32 userId = caller ? caller->userId : quint32(::geteuid());

    // Owned by the opening thread as much as by this call: an open that
    // outlives the wait finishes on its own and closes what it got.
    auto opened = std::make_shared<platform::OwnedDescriptor>();
    auto job = [encodedPath, userId, opened] { opened->reset(openOwnSocket(encodedPath, userId)); };
    if (!caller)
        job();
    else if (!runWithCallerFileIdentity(*caller, job, kCallerOpenWaitMs))
        return false;
    fd = opened->release();
    return fd >= 0;
}

QString ManagementSocketHandle::pathThroughDescriptor(int target)
{
    return QStringLiteral("/proc/self/fd/%1").arg(target);
}

} // namespace corvel
