/*
 * Lists the programs running now by walking the numeric folders of /proc. snapshot turns each
 * process id into a file name through executableName and collects the names in directory order, so
 * a program running three times appears three times. Processes that yield no name are passed over,
 * while a failed walk of /proc gives a Failure instead of a partial list.
 */
#include "platform/system/linuxprocesslist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <cerrno>
#include <memory>

namespace corvel {

namespace {

QString executableName(const QString &pidDir)
{
    QString image = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    // The kernel appends this mark to the link's target once the running file was unlinked, as
    // after an upgrade; without the removal "/usr/bin/foo (deleted)" would be listed as "foo
    // (deleted)".
    image.remove(QStringLiteral(" (deleted)"));
    if (!image.isEmpty())
        return QFileInfo(image).fileName();

    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    // The arguments are separated by NUL bytes: "/usr/bin/foo\0-v\0" gives "/usr/bin/foo" and so
    // "foo". An empty command line gives an empty name.
    const QByteArray first = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

} // namespace

platform::Result<QStringList> LinuxProcessList::snapshot() const
{
    const std::unique_ptr<DIR, int (*)(DIR *)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return platform::Failure::system("opendir /proc", errno);
    QStringList names;
    for (;;) {
        // readdir says an error apart from the end only through errno.
        errno = 0;
        const dirent *entry = ::readdir(proc.get());
        if (!entry) {
            if (errno != 0)
                return platform::Failure::system("readdir /proc", errno);
            break;
        }
        bool isPid = false;
        const QString pid = QString::fromLatin1(entry->d_name);
        // Only the success flag matters here: it drops entries such as "self" or "meminfo", which
        // are no process folders.
        pid.toLongLong(&isPid);
        if (!isPid)
            continue;
        // A process that exits after readdir returned its entry leaves nothing to read, gets an
        // empty name and is skipped like a kernel thread.
        const QString name = executableName(QStringLiteral("/proc/") + pid);
        if (!name.isEmpty()) // kernel threads have no image
            names.append(name);
    }
    // This process at least runs: a list without it was not read.
    if (names.isEmpty())
        return platform::Failure::system("readdir /proc", ENOENT);
    return names;
}

const ProcessList &ProcessList::system()
{
    static const LinuxProcessList list;
    return list;
}

} // namespace corvel
