#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>

// A resolver file of a test's own on /etc/resolv.conf: the test enters a
// mount namespace of its own, so the service and the children it starts read
// that file, and the machine's stays untouched.
namespace ownresolverfile {

// The resolver file as the machine's programs read it here.
inline QByteArray read()
{
    QFile file(QStringLiteral("/etc/resolv.conf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes contents to own and binds it over /etc/resolv.conf in a mount
// namespace the calling process enters. Empty when placed, else why not.
inline QString place(const QString &own, const QByteArray &contents)
{
    QFile file(own);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return QStringLiteral("cannot write %1").arg(own);
    file.close();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount(QFile::encodeName(own).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("no mount namespace with a resolver file of the test's own");
    return {};
}

} // namespace ownresolverfile
