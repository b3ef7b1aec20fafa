// Starts a long helper the way tests start theirs, tells its pid on standard
// output, then aborts as a crashing test would.
//   crashingparent plain|as-nobody

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <unistd.h>

#include "tests/support/process/testprocess.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString how = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    ky::test::TestProcess helper;
    if (how == QLatin1String("as-nobody")) {
        // A change of user clears a death signal set before it.
        ky::test::dieWithTest(helper, [] {
            const gid_t groups[] = { 65534 };
            if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
    }
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QStringLiteral("/bin/sleep"), { QStringLiteral("600") });
    if (!helper.waitForStarted(30000))
        return 2;
    std::printf("%lld\n", helper.processId());
    std::fflush(stdout);
    std::abort();
}
