/*
 * Tests the local socket through which OpenVPN is managed, and the choice of the folder it lives
 * in. The tests of a listening server build on two fixtures: ListeningChannel stops at a started
 * server, and ConnectedChannel goes on until a socket of this process has been let in. Admission
 * goes by process id, so the peer is either this process or a socat child whose output shows what
 * reached it. The server needs the event loop to take and refuse connections, so the tests wait
 * with QTRY_, qWaitFor() or QSignalSpy before they look at its state. socketFolder() starts no
 * server and only examines the path it is given.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/connection/openvpn/managementserver.h"
#include "client/connection/openvpn/managementsocketfolder.h"
#include "tests/support/logcapture.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Serves as user and group id of the peer that gives up root, and as owner of the "foreign"
// folders. It has to differ from root's 0, or those rows would test nothing.
constexpr uid_t kOtherUser = 65534;
const QString kRefused = QStringLiteral("OpenVPN management connection refused from another process");

// A started management server nobody has come to yet.
struct ListeningChannel
{
    // Declared before the server and therefore destroyed after it, so the listener is gone before
    // its folder is removed.
    QTemporaryDir folder;
    ManagementServer server;

    QString path() const { return folder.filePath(QStringLiteral("openvpn")); }
    bool listen() { return folder.isValid() && server.start(path()); }
    // The server's listener, whose signals say when a connection reached it.
    QLocalServer *listener() const { return server.findChild<QLocalServer *>(); }
};

// The same with OpenVPN's side connected to it and let in: this process,
// which runs as root, named as the OpenVPN started.
struct ConnectedChannel : ListeningChannel
{
    QLocalSocket peer;

    // The order matters: connect first, then name the process, then wait. waitForConnected()
    // succeeds as soon as the system has queued the connection, which says nothing about
    // admission, so the wait at the end runs the event loop until the server has taken the peer.
    bool open()
    {
        if (!listen())
            return false;
        peer.connectToServer(path());
        if (!peer.waitForConnected(5000))
            return false;
        server.admitOnly(QCoreApplication::applicationPid());
        return QTest::qWaitFor([this] { return server.isConnected(); }, 5000);
    }
};

// A program that connects to the socket and writes what it receives to its
// output, as root or as another user.
void startPeer(ky::test::TestProcess &peer, const QString &socketPath, bool asOtherUser)
{
    if (asOtherUser) {
        // The groups go first, then the group id, then the user id, since a process that is no
        // longer root may not change its groups. If a step fails the child exits instead of
        // connecting as root, which would make the row test the wrong peer.
        ky::test::dieWithTest(peer, [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(126);
        });
    }
    // With -u socat copies only from the socket to its output, so this peer never sends anything
    // to the server.
    peer.start(QStringLiteral("socat"), { "-u", "UNIX-CONNECT:" + socketPath, "STDOUT" });
}

// The umask can take bits away from the mode given to mkdir(), so chmod() sets it again exactly;
// the rows with 0755 depend on that. A group of -1 leaves the group as it is.
bool makeFolder(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), mode) == 0 && ::chmod(native.constData(), mode) == 0
        && ::chown(native.constData(), owner, gid_t(-1)) == 0;
}

// lstat() does not follow links, so a link would show its own mode and not that of its target. A
// path that cannot be examined gives 0, which matches no mode expected here.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

// The channel OpenVPN connects to: the OpenVPN the service started only,
// one client only, whole lines only.
class TestManagementServer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so without root none of
    // them gets as far as its own code.
    void init()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("OpenVPN's side of the channel runs as root, and so must the test");
    }

    // Only a root peer whose process the service named is let in; any other
    // is cut off unanswered, and the listener waits on for the right one.
    void peerCheck_data()
    {
        QTest::addColumn<bool>("asOtherUser");
        QTest::addColumn<bool>("namedAsOpenVpn");
        QTest::addColumn<bool>("accepted");
        // This row fails on the user alone and the next one on the process id alone, so each half
        // of the check is proved by itself.
        QTest::newRow("a peer of another user named as OpenVPN") << true << true << false;
        QTest::newRow("a root peer that is not the OpenVPN started") << false << false << false;
        QTest::newRow("the OpenVPN started") << false << true << true;
    }
    void peerCheck()
    {
        QFETCH(bool, asOtherUser);
        QFETCH(bool, namedAsOpenVpn);
        QFETCH(bool, accepted);

        ListeningChannel channel;
        QVERIFY(channel.listen());
        ManagementServer &server = channel.server;
        const QString path = channel.path();
        // Open to the other user, so that only the check stands in its way.
        QVERIFY(::chmod(QFile::encodeName(channel.folder.path()).constData(), 0755) == 0);
        // Connecting to a Unix socket takes write permission on the socket file as well as access
        // to the folder above it, which QTemporaryDir creates for its owner only.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        LogCapture log;
        ky::test::TestProcess peer;
        startPeer(peer, path, asOtherUser);
        QVERIFY(peer.waitForStarted(5000));
        // The process id exists only once the peer has started, hence the wait above. When the
        // peer is not to be named, this test's own id is given instead: a real root process, but
        // not the one that connected.
        server.admitOnly(namedAsOpenVpn ? peer.processId() : QCoreApplication::applicationPid());

        if (accepted) {
            QTRY_VERIFY(server.isConnected());
            // Eight characters and the line feed make 9 bytes.
            QCOMPARE(server.writeCommand(QStringLiteral("state on")), qint64(9));
            // The bytes must have reached the peer before stop(), which resets the connection and
            // could discard what is still on its way.
            QTRY_COMPARE(peer.bytesAvailable(), qint64(9));
            server.stop();
            // socat ends by itself when the connection closes, so this also shows that stop()
            // reached the other side.
            QVERIFY(peer.waitForFinished(5000));
            QCOMPARE(peer.readAllStandardOutput(), QByteArray("state on\n"));
            QVERIFY(!log.contains(kRefused));
            return;
        }
        // Cut off before a byte was sent (the server's refusal needs the event loop).
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 10000);
        QCOMPARE(peer.readAllStandardOutput(), QByteArray());
        QVERIFY(!server.isConnected());
        QVERIFY(log.contains(kRefused));

        // The OpenVPN started still gets in afterwards.
        QLocalSocket openVpn;
        openVpn.connectToServer(path);
        QVERIFY(openVpn.waitForConnected(5000));
        // After the first row this replaces the id of the peer that was turned away; after the
        // second row it names the same process again.
        server.admitOnly(QCoreApplication::applicationPid());
        QTRY_VERIFY(server.isConnected());
    }

    // A program that connects before OpenVPN is not taken for it: until the
    // service names its process, connections wait; then the first comer is
    // refused and OpenVPN, behind it, let in.
    void firstComerIsNotTakenForOpenVpn()
    {
        ListeningChannel channel;
        QVERIFY(channel.listen());
        ManagementServer &server = channel.server;
        LogCapture log;
        // Set up before anybody connects, so that the first newConnection cannot be missed.
        QSignalSpy listenerSaw(channel.listener(), &QLocalServer::newConnection);
        QLocalSocket squatter;
        squatter.connectToServer(channel.path());
        // The system queues the connection without the server's help. Waiting for it here, before
        // socat is started, is what puts the squatter first in line.
        QVERIFY(squatter.waitForConnected(5000));
        ky::test::TestProcess openVpn;
        startPeer(openVpn, channel.path(), false);
        QVERIFY(openVpn.waitForStarted(5000));
        // The server has heard of the squatter and has taken nobody.
        QTRY_VERIFY(!listenerSaw.isEmpty());
        QVERIFY(!server.isConnected());

        server.admitOnly(openVpn.processId());
        QTRY_VERIFY(server.isConnected());
        QCOMPARE(server.writeCommand(QStringLiteral("state on")), qint64(9));
        QTRY_COMPARE(openVpn.bytesAvailable(), qint64(9));
        // The squatter must be cut off with nothing to read: the command written above was meant
        // for the admitted peer only.
        QTRY_COMPARE(squatter.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(squatter.readAll(), QByteArray());
        QVERIFY(log.contains(kRefused));
        // Its refusal names the event, no value.
        for (const QString &line : log.lines()) {
            if (line.contains(kRefused))
                QCOMPARE(line, "warning: " + kRefused);
        }
        server.stop();
    }

    void listenerClosesOnceOpenVpnIsIn()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        // Letting the peer in removes the socket file as well, which is why the second client
        // below fails with ServerNotFoundError and does not end up waiting in a queue.
        QVERIFY(!QFileInfo::exists(channel.path()));

        QLocalSocket second;
        second.connectToServer(channel.path());
        QVERIFY(!second.waitForConnected(5000));
        QCOMPARE(second.error(), QLocalSocket::ServerNotFoundError);
        QVERIFY(channel.server.isConnected());
    }

    void lineIsHeldUntilItsLineFeed()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QSignalSpy readyRead(&channel.server, &ManagementServer::readyRead);

        channel.peer.write(">INFO:OpenVPN Management Interface Version 5");
        channel.peer.flush();
        // readyRead announces bytes, not lines, so it comes here although readLine() still has to
        // answer with an empty string.
        QVERIFY(readyRead.wait(5000));
        QCOMPARE(channel.server.readLine(), QString());

        channel.peer.write(" -- type 'help' for more info\r\n");
        channel.peer.flush();
        QVERIFY(readyRead.wait(5000));
        // The two pieces come back as one line, with its CR LF still on it.
        QCOMPARE(channel.server.readLine(),
                 QStringLiteral(">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info\r\n"));
        QCOMPARE(channel.server.readLine(), QString());
    }

    // OpenVPN may write its greeting before the service has named it: the
    // lines are there once it is let in.
    void linesWrittenBeforeTheAdmissionArrive()
    {
        ListeningChannel channel;
        QVERIFY(channel.listen());
        ManagementServer &server = channel.server;
        QSignalSpy listenerSaw(channel.listener(), &QLocalServer::newConnection);
        QLocalSocket openVpn;
        openVpn.connectToServer(channel.path());
        QVERIFY(openVpn.waitForConnected(5000));
        openVpn.write(">INFO:OpenVPN Management Interface Version 5\r\n");
        QVERIFY(openVpn.waitForBytesWritten(5000));
        // The connection waits in the server's hands, not yet let in.
        QTRY_VERIFY(!listenerSaw.isEmpty());
        QVERIFY(!server.isConnected());

        // Spied on before the admission: the bytes arrived earlier, yet the server still has to
        // announce them once the peer is in, or a reader waiting for the signal would never look.
        QSignalSpy readyRead(&server, &ManagementServer::readyRead);
        server.admitOnly(QCoreApplication::applicationPid());
        QVERIFY(readyRead.wait(5000));
        QCOMPARE(server.readLine(), QStringLiteral(">INFO:OpenVPN Management Interface Version 5\r\n"));
    }

    void longLineWithZeroBytesArrivesWhole()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        // A line of 64 KiB that can arrive in several pieces. The zero bytes near the start and
        // far into it would cut it short if it were handled as a C string anywhere on the way.
        QByteArray line(64 * 1024, 'a');
        line[10] = '\0';
        line[40000] = '\0';
        channel.peer.write(line + "\n>STATE:1,WAIT,,,,,,\n");
        channel.peer.flush();
        QStringList lines;
        // An empty string means that no whole line is there yet, so the inner loop drains what is
        // complete and the outer wait lets more arrive. The list keeps growing between the rounds.
        QVERIFY(QTest::qWaitFor([&] {
            for (QString next = channel.server.readLine(); !next.isEmpty(); next = channel.server.readLine())
                lines << next;
            return lines.size() == 2;
        }, 10000));
        QCOMPARE(lines.at(0).toUtf8(), line + "\n");
        QCOMPARE(lines.at(1), QStringLiteral(">STATE:1,WAIT,,,,,,\n"));
    }

    void commandIsItsBytesAndOneLineFeed()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(9));
        QTRY_COMPARE(channel.peer.bytesAvailable(), qint64(9));
        QCOMPARE(channel.peer.readAll(), QByteArray("state on\n"));
    }

    void commandEndsAtAZeroByte()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        // The command stops at the zero byte and its line feed is lost with the rest, so 6 bytes
        // are written and not 7. Nothing of the text after the zero is sent.
        QCOMPARE(channel.server.writeCommand(QString("log on") + QChar(0) + "\nsignal SIGTERM"), qint64(6));
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(9));
        // 6 + 9 bytes: as the first command had no line feed, the second runs straight on from it.
        QTRY_COMPARE(channel.peer.bytesAvailable(), qint64(15));
        QCOMPARE(channel.peer.readAll(), QByteArray("log onstate on\n"));
    }

    void nothingHappensBeforeOpenVpnConnects()
    {
        ListeningChannel channel;
        QVERIFY(channel.listen());
        ManagementServer &server = channel.server;
        LogCapture log;
        // Writing without a connection returns 0 and logs nothing, whereas reading returns an
        // empty string and leaves a debug line. The log is compared after each call to tell the
        // two apart.
        QCOMPARE(server.writeCommand(QStringLiteral("state on")), qint64(0));
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(server.readLine(), QString());
        QCOMPARE(log.lines(), QStringList({ "debug: Socket is not opened" }));
    }

    void stopResetsTheConnectionAtOnce()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        // Bytes the server has not read yet.
        channel.peer.write(">LOG:1,,unread\n");
        channel.peer.flush();
        QSignalSpy readyRead(&channel.server, &ManagementServer::readyRead);
        // Makes sure that the unread bytes have reached the server, so that stop() is tried with
        // input pending.
        QVERIFY(readyRead.wait(5000));
        QSignalSpy disconnected(&channel.peer, &QLocalSocket::disconnected);

        channel.server.stop();
        // Checked without running the event loop in between: the connection has to be gone when
        // stop() returns. Only the peer needs the loop to hear of it.
        QVERIFY(!channel.server.isConnected());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(0));
        QVERIFY(disconnected.wait(5000));
    }

    void stopClosesAListenerStillWaiting()
    {
        ListeningChannel channel;
        QVERIFY(channel.listen());
        channel.server.stop();
        QVERIFY(!QFileInfo::exists(channel.path()));
        QLocalSocket late;
        late.connectToServer(channel.path());
        QVERIFY(!late.waitForConnected(5000));
    }

    void peerLeavingDropsTheConnection()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        channel.peer.disconnectFromServer();
        QTRY_VERIFY(!channel.server.isConnected());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(0));
    }

    void pathThatCannotBeListenedOn()
    {
        QTemporaryDir folder;
        ManagementServer server;
        QSignalSpy started(&server, &ManagementServer::serverStarted);
        LogCapture log;
        // The folder "missing" is never created, so the socket has no place to go. start() must
        // return false and must not emit serverStarted.
        QVERIFY(!server.start(folder.filePath(QStringLiteral("missing/openvpn"))));
        QCOMPARE(started.count(), 0);
        QVERIFY(log.contains(QStringLiteral("Can't start management server, ")));
    }

    void newListenerLeavesTheConnectionAlone()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QVERIFY(channel.server.start(channel.folder.filePath(QStringLiteral("openvpn-2"))));
        // Carries out pending deleteLater() calls now. QLocalServer makes the sockets it hands out
        // its own children, so a connection still belonging to the old listener would be deleted
        // with it, and the checks below would notice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(channel.server.isConnected());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("log on")), qint64(7));
        QTRY_COMPARE(channel.peer.bytesAvailable(), qint64(7));
        QCOMPARE(channel.peer.readAll(), QByteArray("log on\n"));
    }

    void endlessLineIsDropped()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        LogCapture log;
        const QByteArray chunk(64 * 1024, 'x');
        // 24 chunks of 64 KiB are 1.5 MiB without a single line feed, which has to be more than
        // the server is willing to hold for one line.
        for (int i = 0; i < 24; ++i)
            channel.peer.write(chunk);
        channel.peer.flush();
        // The line is dropped in the course of reading, so readLine() is called over and over
        // until the log tells of it.
        QVERIFY(QTest::qWaitFor([&] {
            channel.server.readLine();
            return log.contains(QStringLiteral("Management line too long, dropped"));
        }, 10000));

        // "tail" with its line feed ends the overlong line. The line after it must arrive intact,
        // which shows that the drop does not upset the reading of later lines.
        channel.peer.write("tail\n>STATE:1,WAIT,,,,,,\n");
        channel.peer.flush();
        QStringList lines;
        QVERIFY(QTest::qWaitFor([&] {
            for (QString next = channel.server.readLine(); !next.isEmpty(); next = channel.server.readLine())
                lines << next;
            return !lines.isEmpty() && lines.last() == QLatin1String(">STATE:1,WAIT,,,,,,\n");
        }, 10000));
        // A remainder of the long line may still come out first, but never all 1.5 MiB of it.
        QVERIFY(lines.first().size() < 24 * chunk.size());
    }

    // Where the socket lives: "kestrelyard" in the user's runtime folder,
    // which no other user may enter; nowhere without such a folder.
    void socketFolder_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("placed");
        QTest::newRow("no runtime folder") << "unset" << false;
        QTest::newRow("relative runtime folder") << "relative" << false;
        QTest::newRow("runtime folder without kestrelyard") << "fresh" << true;
        QTest::newRow("kestrelyard there, opened wider") << "wide" << true;
        QTest::newRow("runtime folder through a link") << "linked" << true;
        QTest::newRow("runtime folder others may enter") << "open" << false;
        QTest::newRow("runtime folder of another user") << "foreign" << false;
        QTest::newRow("runtime folder that is a file") << "file" << false;
        QTest::newRow("kestrelyard is a link") << "link inside" << false;
        QTest::newRow("kestrelyard is a file") << "file inside" << false;
        QTest::newRow("kestrelyard of another user") << "foreign inside" << false;
    }
    void socketFolder()
    {
        QFETCH(QString, layout);
        QFETCH(bool, placed);

        QTemporaryDir base;
        const QString runtime = base.filePath(QStringLiteral("runtime"));
        const QString real = base.filePath(QStringLiteral("real"));
        const QString inside = runtime + QStringLiteral("/kestrelyard");
        // The folder as the code under test is told of it, while runtime stays the full path for
        // laying things out. They differ only for "unset" and "relative".
        QString named = runtime;
        if (layout == "unset") {
            named.clear();
        } else if (layout == "relative") {
            // The folder exists with the right mode, so being given as a relative path is the one
            // reason left to refuse it.
            QVERIFY(makeFolder(runtime, 0700));
            named = QDir(base.path()).relativeFilePath(runtime);
        } else if (layout == "linked") {
            QVERIFY(makeFolder(real, 0700));
            QVERIFY(QFile::link(real, runtime));
        } else if (layout == "file") {
            QFile file(runtime);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // Also lays the ground for "fresh", "wide" and the three "inside" layouts: a private
            // folder of our own, so that in those rows only what lies in it can decide the
            // outcome.
            QVERIFY(makeFolder(runtime, layout == "open" ? 0755 : 0700, layout == "foreign" ? kOtherUser : ::geteuid()));
        }
        if (layout == "wide")
            QVERIFY(makeFolder(inside, 0755));
        if (layout == "link inside") {
            // The link leads to a private folder of our own, so it is refused for being a link and
            // not for where it points.
            QVERIFY(makeFolder(real, 0700));
            QVERIFY(QFile::link(real, inside));
        }
        if (layout == "file inside") {
            QFile file(inside);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (layout == "foreign inside")
            QVERIFY(makeFolder(inside, 0700, kOtherUser));

        const QString path = newManagementSocketPath(named);
        if (!placed) {
            QCOMPARE(path, QString());
            return;
        }
        // For the linked runtime folder the path has to come back with the link resolved, under
        // "real".
        const QString folder = (layout == "linked" ? real : runtime) + QStringLiteral("/kestrelyard");
        QCOMPARE(QFileInfo(path).path(), folder);
        // Holds for "wide" too, where the folder was made with 0755: it has to be narrowed, not
        // just accepted.
        QCOMPARE(modeOf(folder), mode_t(0700));
        QVERIFY(QFileInfo(path).fileName().startsWith(
                QStringLiteral("openvpn-%1-").arg(QCoreApplication::applicationPid())));
        // Each start has a socket of its own.
        QVERIFY(newManagementSocketPath(named) != path);
    }
};

// The tests need an application object for the event loop that the sockets and waits run on, but
// no display.
QTEST_GUILESS_MAIN(TestManagementServer)
#include "tst_managementserver.moc"
