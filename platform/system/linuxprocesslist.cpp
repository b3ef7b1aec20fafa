#include "platform/system/linuxprocesslist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvel {

namespace {

QString executableName(const QString &pidDir)
{
    QString image = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    image.remove(QStringLiteral(" (deleted)"));
    if (!image.isEmpty())
        return QFileInfo(image).fileName();

    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray first = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

} // namespace

ProcessSnapshot LinuxProcessList::snapshot() const
{
    ProcessSnapshot result;
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) {
        result.failure = ProcessSnapshot::Failure::SnapshotUnavailable;
        return result;
    }
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString name = executableName(proc.filePath(entry));
        if (!name.isEmpty()) // kernel threads have no image
            result.executableNames.append(name);
    }
    if (result.executableNames.isEmpty())
        result.failure = ProcessSnapshot::Failure::FirstEntryUnreadable;
    return result;
}

const ProcessList &ProcessList::system()
{
    static const LinuxProcessList list;
    return list;
}

} // namespace corvel
