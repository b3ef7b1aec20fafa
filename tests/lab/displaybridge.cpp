#include "displaybridge.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

namespace {

const QString kSocketFolder = QStringLiteral("/tmp/.X11-unix");

// Whether an X server answers on the abstract socket of that name in this
// network namespace (a server may listen on its socket file only).
bool answersOnAbstractSocket(const QByteArray &name)
{
    const int fd = connectAbstractSocket(name);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

DisplayBridge::~DisplayBridge()
{
    stop();
}

QString DisplayBridge::start(const QString &display, const QString &folder)
{
    if (m_relay.isRunning())
        return {};
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = local.match(display);
    if (!match.hasMatch())
        return {};
    const QString name = QStringLiteral("X") + match.captured(1);
    // A server without one is reached by its file, as before.
    if (!answersOnAbstractSocket(QFile::encodeName(kSocketFolder + u'/' + name)))
        return {};
    if (!QDir().mkpath(folder) || !QDir().mkpath(kSocketFolder))
        return QStringLiteral("no folder for the display's socket");
    const QString socket = QDir(folder).filePath(name);
    if (const QString why = m_relay.start(socket, QFile::encodeName(kSocketFolder + u'/' + name)); !why.isEmpty())
        return why;
    // The lab's mount namespace is its own: the folder is laid over there only.
    if (::mount(QFile::encodeName(folder).constData(), QFile::encodeName(kSocketFolder).constData(), nullptr, MS_BIND,
                nullptr)
        != 0)
        return QStringLiteral("cannot lay the display's folder over %1: %2")
            .arg(kSocketFolder, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

void DisplayBridge::stop()
{
    m_relay.stop();
}
