#include "containerfixtures.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace containerfixtures {

namespace {

QString script(const char *body)
{
    return QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"${0##*/} $*\" >>/tmp/calls.log\n") + QString::fromLatin1(body);
}

} // namespace

QString curl()
{
    return script(R"(out=''
url=''
while [ $# -gt 0 ]; do
    case "$1" in
    -o) out="$2"; shift ;;
    https://*) url="$1" ;;
    esac
    shift
done
case "$url" in
*/getProxySecret) answer=/fixtures/proxy-secret ;;
*/getProxyConfig) answer=/fixtures/proxy-multi.conf ;;
*) answer=/fixtures/echo ;;
esac
[ -f "$answer" ] || exit 7
if [ -n "$out" ]; then cat "$answer" >"$out"; else cat "$answer"; fi
)");
}

QString hostname()
{
    return script(R"([ "$1" = -i ] && [ -f /fixtures/hostname-i ] || exit 1
cat /fixtures/hostname-i
)");
}

QString sleep()
{
    return script("exit 0\n");
}

QString tail()
{
    return QStringLiteral(R"(#!/bin/sh
if [ "$*" = "-f /dev/null" ]; then echo idle >>/tmp/calls.log; exit 0; fi
exec /usr/bin/tail "$@"
)");
}

QString mv()
{
    return QStringLiteral(R"(#!/bin/sh
case "$*" in
*"/data/secret.new /data/secret")
    if [ -p /tmp/hold ]; then
        echo "$$" >/tmp/hold
        read -r _ </tmp/never
    fi
    ;;
esac
exec /usr/bin/mv "$@"
)");
}

QString child()
{
    return script(R"(if [ -p /tmp/children ]; then
    echo "$$ $PPID" >/tmp/children
    read -r _ </tmp/never
fi
)");
}

QStringList readPipeLines(const QString &path, int count, int timeoutMs)
{
    QStringList lines;
    // Opened for writing too, so the pipe always has a reader and a writer
    // from the first line to the last: a stand-in that opens it while the one
    // before is closing neither loses its line to a reader that saw the
    // hang-up nor blocks on a pipe with no reader.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lines;
    QByteArray pending;
    const QDeadlineTimer deadline(timeoutMs);
    while (lines.size() < count && !deadline.hasExpired()) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            pending.append(buffer, got);
        while (pending.contains('\n') && lines.size() < count) {
            const qsizetype end = pending.indexOf('\n');
            lines.append(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    }
    ::close(fd);
    return lines;
}

void releasePipe(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

} // namespace containerfixtures
