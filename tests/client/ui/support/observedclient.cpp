#include <cstdio>

#include "client/ui/clientmain.h"
#include "common/logging/loglevel.h"
#include "common/logging/logobserver.h"

// The client of the test build, which also writes the text of every log line
// to standard error as "observed<TAB>[LEVEL]<TAB>text", for tests to follow
// its start-up from outside.
int main(int argc, char **argv)
{
    corvel::setLogObserver([](const QString &, corvel::LogLevel level, const QString &message) {
        const QByteArray line = "observed\t" + corvel::logLevelTag(level).toUtf8() + '\t'
            + message.toUtf8().replace('\n', ' ') + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
    return corvel::runClient(argc, argv, corvel::ClientBuild { true });
}
