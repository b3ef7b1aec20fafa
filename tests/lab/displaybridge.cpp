#include "displaybridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kSocketFolder = QStringLiteral("/tmp/.X11-unix");

// Whether an X server answers on the abstract socket of that name in this
// network namespace (a server may listen on its socket file only).
bool answersOnAbstractSocket(const QByteArray &name)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (name.size() + 1 > qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address),
                                   socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size())))
                         == 0;
    ::close(fd);
    return answers;
}

} // namespace

DisplayBridge::~DisplayBridge()
{
    stop();
}

QString DisplayBridge::start(const QString &display, const QString &folder)
{
    if (m_relay.state() != QProcess::NotRunning)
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
    m_relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_relay.start(QStringLiteral("socat"),
                  { QStringLiteral("UNIX-LISTEN:%1,fork,mode=0777").arg(socket),
                    QStringLiteral("ABSTRACT-CONNECT:%1/%2").arg(kSocketFolder, name) });
    if (!m_relay.waitForStarted())
        return QStringLiteral("socat does not start: ") + m_relay.errorString();
    // Listening once its socket is there; a relay that ended will not be.
    while (!QFileInfo(socket).exists()) {
        if (m_relay.waitForFinished(20))
            return QStringLiteral("socat ended without listening");
    }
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
    if (m_relay.state() == QProcess::NotRunning)
        return;
    m_relay.kill();
    m_relay.waitForFinished();
}
