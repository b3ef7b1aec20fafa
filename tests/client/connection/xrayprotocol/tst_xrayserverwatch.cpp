#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "client/connection/xrayprotocol/xrayserverwatch.h"

using namespace corvel;

namespace {

// Hang guards only: every wait ends on the signal it waits for.
constexpr int kSignalWaitMs = 20000;
const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));

// A TCP listener on the loopback address of a port of its own, closed with it.
class LoopbackListener
{
public:
    ~LoopbackListener()
    {
        for (const int fd : m_waiting)
            ::close(fd);
        close();
    }

    // Listens at the port (0: any free one); false when it cannot.
    bool listen(quint16 port, int backlog)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, backlog) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    // Fills the accept queue of a listener of backlog 0, which nobody
    // accepts from: the kernel drops every later SYN, so a connect gets no
    // answer at all, as with a server whose host has gone.
    bool fillQueue()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_waiting.push_back(fd);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_waiting;
};

// A port on the loopback address where nobody listens: connects are refused.
quint16 refusingPort()
{
    LoopbackListener listener;
    return listener.listen(0, 1) ? listener.port() : 0;
}

enum class Server {
    Refusing,              // every connect refused
    RefusingTwiceThenBack, // a listener comes once two connects were refused
    Silent,                // no answer to any connect
};

} // namespace

Q_DECLARE_METATYPE(Server)

// The watch over the VLESS server, against listeners on the loopback link:
// what ends in the server's loss and what does not, a stop while a connect
// is open, and a link that cannot be used.
class TestXrayServerWatch : public QObject
{
    Q_OBJECT

private slots:
    void judgesTheServer_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("lost");
        // A refusal comes at once: only a hang guard of an interval.
        QTest::newRow("refused three times: lost") << Server::Refusing << 10 << true;
        QTest::newRow("two failures then an answer: not lost") << Server::RefusingTwiceThenBack << 10 << false;
        // Each connect gets the interval to be answered.
        QTest::newRow("no answer three times: lost") << Server::Silent << 50 << true;
    }
    void judgesTheServer()
    {
        QFETCH(Server, server);
        QFETCH(int, intervalMs);
        QFETCH(bool, lost);
        LoopbackListener listener;
        quint16 port = 0;
        if (server == Server::Silent) {
            QVERIFY(listener.listen(0, 0));
            QVERIFY(listener.fillQueue());
            port = listener.port();
        } else {
            port = refusingPort();
        }
        QVERIFY(port != 0);

        XrayServerWatch watch;
        watch.setOptions({ intervalMs, 3, {} });
        QSignalSpy attempts(&watch, &XrayServerWatch::attemptFinished);
        QSignalSpy lostSpy(&watch, &XrayServerWatch::serverLost);
        if (server == Server::RefusingTwiceThenBack) {
            connect(&watch, &XrayServerWatch::attemptFinished, this, [&](bool, int failures) {
                if (failures == 2)
                    QVERIFY(listener.listen(port, 64));
                // Nobody accepts: stopped well before the listener's queue is full.
                if (attempts.size() == 5)
                    watch.stop();
            });
        }
        QVERIFY(watch.start({ kLoopback, port, QStringLiteral("lo") }));
        QVERIFY(watch.isWatching());

        if (lost) {
            QVERIFY(lostSpy.wait(kSignalWaitMs));
            QCOMPARE(attempts.size(), 3);
            for (int i = 0; i < attempts.size(); ++i) {
                QCOMPARE(attempts.at(i).at(0).toBool(), false);
                QCOMPARE(attempts.at(i).at(1).toInt(), i + 1);
            }
            QVERIFY(!watch.isWatching());
            QVERIFY(!watch.hasPendingAttempt());
            return;
        }
        // Three answers after the two refusals: the count starts again at each.
        QTRY_VERIFY_WITH_TIMEOUT(!watch.isWatching(), kSignalWaitMs);
        QCOMPARE(attempts.size(), 5);
        QCOMPARE(attempts.at(0), QVariantList({ false, 1 }));
        QCOMPARE(attempts.at(1), QVariantList({ false, 2 }));
        for (int i = 2; i < 5; ++i)
            QCOMPARE(attempts.at(i), QVariantList({ true, 0 }));
        QCOMPARE(lostSpy.size(), 0);
    }

    // A stop while a connect waits for its answer closes it: no answer and
    // no loss come afterwards, and the watch can start again.
    void stopWhileAConnectIsOpen()
    {
        LoopbackListener listener;
        QVERIFY(listener.listen(0, 0));
        QVERIFY(listener.fillQueue());
        XrayServerWatch watch;
        // The interval only guards against a hang: the stop comes first.
        watch.setOptions({ 60000, 1, {} });
        QSignalSpy attempts(&watch, &XrayServerWatch::attemptFinished);
        QSignalSpy lost(&watch, &XrayServerWatch::serverLost);
        QVERIFY(watch.start({ kLoopback, listener.port(), QStringLiteral("lo") }));
        QVERIFY(watch.hasPendingAttempt());
        watch.stop();
        QVERIFY(!watch.isWatching());
        QVERIFY(!watch.hasPendingAttempt());
        QCoreApplication::processEvents();
        QCOMPARE(attempts.size(), 0);
        QCOMPARE(lost.size(), 0);

        // Again, now to a listener that answers.
        LoopbackListener answering;
        QVERIFY(answering.listen(0, 8));
        QVERIFY(watch.start({ kLoopback, answering.port(), QStringLiteral("lo") }));
        QVERIFY(attempts.wait(kSignalWaitMs));
        QCOMPARE(attempts.first(), QVariantList({ true, 0 }));
    }

    // A link the socket cannot be bound to: nothing is watched, and the log says so.
    void unusableLinkIsNotWatched_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("no such link") << QStringLiteral("ky-absent0");
        QTest::newRow("no link named") << QString();
    }
    void unusableLinkIsNotWatched()
    {
        QFETCH(QString, link);
        XrayServerWatch watch;
        watch.setOptions({ 10, 3, {} });
        QSignalSpy attempts(&watch, &XrayServerWatch::attemptFinished);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Xray server watch: the link .* cannot be used \\(SO_BINDTODEVICE "
                                                               "failed with ENODEV.*\\); the server is not watched$")));
        QVERIFY(!watch.start({ kLoopback, refusingPort(), link }));
        QVERIFY(!watch.isWatching());
        QVERIFY(!watch.hasPendingAttempt());
        QCOMPARE(attempts.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestXrayServerWatch)
#include "tst_xrayserverwatch.moc"
