#include <QSignalSpy>
#include <QTest>

#include "client/remotehost/ssh/inactivitywatchdog.h"

namespace {

// Records the sockets it is asked to shut down.
class RecordingSocketControl : public corvel::SocketControl
{
public:
    corvel::platform::Status shutdownBoth(int socket) override
    {
        shutDown.append(socket);
        return {};
    }
    QList<int> shutDown;
};

} // namespace

class TestInactivityWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void firesThroughTheSystemLayer()
    {
        RecordingSocketControl sockets;
        libssh::InactivityWatchdog watchdog(std::chrono::milliseconds(20), 42, sockets);
        QSignalSpy fired(&watchdog, &libssh::InactivityWatchdog::fired);
        QVERIFY(fired.wait(30000));
        QVERIFY(watchdog.hasFired());
        QCOMPARE(sockets.shutDown, QList<int>{42});
    }

    void withoutSocketNothingIsWatched()
    {
        RecordingSocketControl sockets;
        libssh::InactivityWatchdog watchdog(std::chrono::milliseconds(20), -1, sockets);
        // No check is ever scheduled, so nothing can fire later either.
        QVERIFY(!watchdog.isWatching());
        QVERIFY(!watchdog.hasFired());
        QVERIFY(sockets.shutDown.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInactivityWatchdog)
#include "tst_inactivitywatchdog.moc"
