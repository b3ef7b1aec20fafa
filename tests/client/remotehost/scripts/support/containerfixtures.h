#pragma once

#include <QString>
#include <QStringList>

// Stand-ins for the programs the service containers' scripts call. Inside a
// lab container the folder that holds them comes first on PATH; each logs its
// call as "name arg ..." in the container's /tmp/calls.log.
namespace containerfixtures {

// curl: answers the messenger's downloads from /fixtures/proxy-secret and
// /fixtures/proxy-multi.conf and every other address (the IP-echo services)
// from /fixtures/echo; a missing file fails the call.
QString curl();
// hostname: "-i" prints /fixtures/hostname-i.
QString hostname();
// sleep: returns at once.
QString sleep();
// tail: "-f /dev/null" (waiting forever) logs "idle" and returns.
QString tail();
// mv: the move that puts a new secret in place holds when /tmp/hold is a
// named pipe: it writes its pid there and waits until its connection is cut.
QString mv();
// A program the start scripts run (mtproto-proxy, telemt, ...): logs its
// call; when /tmp/children is a named pipe it writes its pid and its
// parent's there and waits until it is stopped.
QString child();

// Lines that stand-ins write into the named pipe `path`: `count` of them, or
// fewer when none come within `timeoutMs`.
QStringList readPipeLines(const QString &path, int count, int timeoutMs);
// Lets go of stand-ins waiting on the named pipe `path`.
void releasePipe(const QString &path);

} // namespace containerfixtures
