/*
 * Opens a ViciConnection to a scripted peer on a Unix socket and checks that a failure names the
 * call and its cause. ScriptedCharon listens as soon as it is constructed, then its thread accepts
 * one client, reads one request and replies according to a keyword. The client sends "version",
 * and outcome() turns the result into one line to compare with the table. Two further tests cover
 * failures of open() itself: no socket at the path, and a connection interrupted beforehand.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/strongswan/viciconnection.h"
#include "tests/support/vici/fakecharon.h"

using namespace corvel::platform;

namespace {

// A wait long enough for any answer that comes; only a silent peer uses it up.
constexpr int kWaitMs = 300;

// charon's side of one connection: reads the first request and answers it
// as the test says.
class ScriptedCharon
{
public:
    ScriptedCharon(const QString &path, const QString &answer) : m_answer(answer)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toLocal8Bit();
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        // Binding and listening happen in the constructor, not in the thread, so a client can
        // connect as soon as listening() is true, even before accept is reached.
        m_listening = ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                      && ::listen(m_listener, 1) == 0;
        // Without a listening socket no thread starts, and the destructor then finds nothing to
        // join.
        if (m_listening)
            m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedCharon()
    {
        // Ends an accept that no client came for.
        ::shutdown(m_listener, SHUT_RDWR);
        // The descriptor is closed only after the join, as the thread may still be using it until
        // then.
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    bool listening() const { return m_listening; }

private:
    static void send(int fd, const QByteArray &bytes) { ky::test::sendViciBytes(fd, bytes); }
    static QByteArray answer(ViciPacket::Type type, const ViciMessage &message = {}, const QByteArray &name = {})
    {
        return ViciPacket { type, name, message }.frame();
    }

    void serve()
    {
        // Fails when the destructor shuts the listener down before a client came, as in
        // interruptedConnectionStaysClosed(); the thread then simply ends.
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        // A packet is preceded by its length as four big-endian bytes. The request is read in full
        // but not examined, since the reply depends only on the keyword.
        char prefix[4];
        QByteArray request;
        if (ky::test::readViciBytes(peer, prefix, sizeof prefix)) {
            request.resize(qFromBigEndian<quint32>(prefix));
            ky::test::readViciBytes(peer, request.data(), size_t(request.size()));
        }
        // "hang up" has no branch of its own: it matches none, so the peer is closed after the
        // request without a reply.
        if (m_answer == "version") {
            send(peer, answer(ViciPacket::CommandResponse, ViciMessage().add("daemon", "charon").add("version", "5.9.8")));
        } else if (m_answer == "refusal") {
            // The event comes before the response, so the client has to pass it on and keep
            // waiting for the actual answer.
            send(peer, answer(ViciPacket::Event, ViciMessage().add("msg", "looking up"), "control-log"));
            send(peer, answer(ViciPacket::CommandResponse,
                              ViciMessage().add("success", "no").add("errmsg", "unknown connection")));
        } else if (m_answer == "unknown command") {
            send(peer, answer(ViciPacket::CommandUnknown));
        } else if (m_answer == "bad length") {
            // Announces 2147483647 bytes and sends none of them, so the client has to refuse on
            // the length alone.
            send(peer, QByteArray("\x7f\xff\xff\xff", 4));
        } else if (m_answer == "garbage") {
            // The length of 1 is correct, but the single byte that follows is no packet the client
            // can parse.
            send(peer, QByteArray("\x00\x00\x00\x01\x63", 5));
        } else if (m_answer == "silence") {
            // Until the client gives up and closes.
            char byte;
            while (::recv(peer, &byte, 1, 0) > 0) {
            }
        }
        ::close(peer);
    }

    QString m_answer;
    int m_listener = -1;
    bool m_listening = false;
    std::thread m_thread;
};

// "VICI version done", or the call with the errno's name or the peer's words.
QString outcome(const Result<ViciMessage> &answer)
{
    if (answer)
        return QStringLiteral("done");
    const Failure &failure = answer.failure();
    // An errno of 0 means that the peer refused, and its words are used. A timeout reads "VICI
    // version ETIMEDOUT", a refusal "VICI version refused: unknown connection".
    const std::string cause =
        failure.errorNumber() != 0 ? errorName(failure.errorNumber()) : "refused: " + failure.peerText();
    return QString::fromStdString(failure.call() + ' ' + cause);
}

} // namespace

// A VICI call that fails says which call and why: the socket's errno, the
// end of its wait, or charon's own words.
class TestViciConnection : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    void absentCharonFailsTheConnectWithEnoent()
    {
        ViciConnection connection;
        const Status opened = connection.open(folder.filePath(QStringLiteral("absent.vici")), kWaitMs);
        QVERIFY(!opened);
        // The failure names the system call, not a VICI command, because no command has been sent
        // yet.
        QCOMPARE(opened.failure().call(), std::string("connect"));
        QCOMPARE(opened.failure().errorNumber(), ENOENT);
    }

    void interruptedConnectionStaysClosed()
    {
        const QString path = folder.filePath(QStringLiteral("interrupted.vici"));
        ScriptedCharon charon(path, QStringLiteral("version"));
        QVERIFY(charon.listening());
        ViciConnection connection;
        // The interrupt comes before open() and must still take effect: a listening peer is there,
        // yet open() reports ECANCELED.
        connection.interrupt();
        const Status opened = connection.open(path, kWaitMs);
        QVERIFY(!opened);
        QCOMPARE(opened.failure().errorNumber(), ECANCELED);
    }

    void answersAndTheirCauses_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("charon answers") << "version" << "done";
        QTest::newRow("charon refuses, after an event") << "refusal" << "VICI version refused: unknown connection";
        QTest::newRow("charon does not know the command") << "unknown command" << "VICI version refused: unknown command";
        QTest::newRow("charon says nothing") << "silence" << "VICI version ETIMEDOUT";
        QTest::newRow("charon hangs up") << "hang up" << "VICI version ECONNRESET";
        QTest::newRow("a length past charon's limit") << "bad length" << "VICI version EMSGSIZE";
        QTest::newRow("a packet that does not parse") << "garbage" << "VICI version EBADMSG";
    }
    void answersAndTheirCauses()
    {
        QFETCH(QString, answer);
        // Each row gets its own socket path, since a bound socket leaves its file behind and
        // binding to it again would fail. "charon hangs up" becomes charon-hangs-up.vici.
        const QString path = folder.filePath(QStringLiteral("%1.vici").arg(QTest::currentDataTag()).replace(' ', '-'));
        ScriptedCharon charon(path, answer);
        QVERIFY(charon.listening());
        ViciConnection connection;
        // Opening succeeds in all rows, even for the silent peer; the failures belong to the
        // command.
        QVERIFY(connection.open(path, kWaitMs));
        int events = 0;
        const Result<ViciMessage> answered =
            connection.command("version", {}, kWaitMs, [&events](const ViciPacket &) { ++events; });
        QTEST(outcome(answered), "outcome");
        if (answered)
            QCOMPARE(answered->value("daemon"), QByteArray("charon"));
        // Only the refusal script sends an event, and it must reach the handler exactly once, even
        // though the command then fails.
        QCOMPARE(events, answer == "refusal" ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestViciConnection)
#include "tst_viciconnection.moc"
