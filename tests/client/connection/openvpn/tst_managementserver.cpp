#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "client/connection/openvpn/managementserver.h"
#include "support/logcapture.h"

using namespace corvel;

namespace {

// A free loopback port: the throw-away listener gives it back at once.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A started management server with OpenVPN's side connected to it.
struct ConnectedChannel
{
    ManagementServer server;
    QTcpSocket peer;
    quint16 port = 0;

    bool open()
    {
        port = freePort();
        if (port == 0 || !server.start(QStringLiteral("127.0.0.1"), port))
            return false;
        peer.connectToHost(QHostAddress::LocalHost, port);
        return peer.waitForConnected(5000) && QTest::qWaitFor([this] { return server.isConnected(); }, 5000);
    }
};

} // namespace

// The channel OpenVPN connects to: one client only, whole lines only.
class TestManagementServer : public QObject
{
    Q_OBJECT
private slots:
    void firstClientIsTheOnlyOne()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());

        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, channel.port);
        QVERIFY(!second.waitForConnected(5000));
        QCOMPARE(second.error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(channel.server.isConnected());
    }

    void lineIsHeldUntilItsLineFeed()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QSignalSpy readyRead(&channel.server, &ManagementServer::readyRead);

        channel.peer.write(">INFO:OpenVPN Management Interface Version 5");
        channel.peer.flush();
        QVERIFY(readyRead.wait(5000));
        QCOMPARE(channel.server.readLine(), QString());

        channel.peer.write(" -- type 'help' for more info\r\n");
        channel.peer.flush();
        QVERIFY(readyRead.wait(5000));
        QCOMPARE(channel.server.readLine(),
                 QStringLiteral(">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info\r\n"));
        QCOMPARE(channel.server.readLine(), QString());
    }

    void longLineWithZeroBytesArrivesWhole()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QByteArray line(64 * 1024, 'a');
        line[10] = '\0';
        line[40000] = '\0';
        channel.peer.write(line + "\n>STATE:1,WAIT,,,,,,\n");
        channel.peer.flush();
        QStringList lines;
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
        QCOMPARE(channel.server.writeCommand(QString("log on") + QChar(0) + "\nsignal SIGTERM"), qint64(6));
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(9));
        QTRY_COMPARE(channel.peer.bytesAvailable(), qint64(15));
        QCOMPARE(channel.peer.readAll(), QByteArray("log onstate on\n"));
    }

    void nothingHappensBeforeOpenVpnConnects()
    {
        ManagementServer server;
        const quint16 port = freePort();
        QVERIFY(server.start(QStringLiteral("127.0.0.1"), port));
        LogCapture log;
        QCOMPARE(server.writeCommand(QStringLiteral("state on")), qint64(0));
        QCOMPARE(log.lines(), QStringList());
        QCOMPARE(server.readLine(), QString());
        QCOMPARE(log.lines(), QStringList({ "debug: Socket is not opened" }));
    }

    void stopResetsTheConnectionAtOnce()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        // Bytes the server has not read yet: closing now resets the connection.
        channel.peer.write(">LOG:1,,unread\n");
        channel.peer.flush();
        QSignalSpy readyRead(&channel.server, &ManagementServer::readyRead);
        QVERIFY(readyRead.wait(5000));
        QSignalSpy disconnected(&channel.peer, &QTcpSocket::disconnected);

        channel.server.stop();
        QVERIFY(!channel.server.isConnected());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(0));
        QVERIFY(disconnected.wait(5000));

        // The listener is closed as well.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, channel.port);
        QVERIFY(!late.waitForConnected(5000));
    }

    void peerLeavingDropsTheConnection()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        channel.peer.disconnectFromHost();
        QTRY_VERIFY(!channel.server.isConnected());
        QCOMPARE(channel.server.writeCommand(QStringLiteral("state on")), qint64(0));
    }

    void portHeldByAnotherProgram()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        ManagementServer server;
        QSignalSpy started(&server, &ManagementServer::serverStarted);
        LogCapture log;
        QVERIFY(!server.start(QStringLiteral("127.0.0.1"), holder.serverPort()));
        QCOMPARE(started.count(), 0);
        QVERIFY(log.contains(QStringLiteral("Can't start TCP server, %1,").arg(int(QAbstractSocket::AddressInUseError))));
    }

    void newListenerLeavesTheConnectionAlone()
    {
        ConnectedChannel channel;
        QVERIFY(channel.open());
        QVERIFY(channel.server.start(QStringLiteral("127.0.0.1"), freePort()));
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
        for (int i = 0; i < 24; ++i)
            channel.peer.write(chunk);
        channel.peer.flush();
        QVERIFY(QTest::qWaitFor([&] {
            channel.server.readLine();
            return log.contains(QStringLiteral("Management line too long, dropped"));
        }, 10000));

        channel.peer.write("tail\n>STATE:1,WAIT,,,,,,\n");
        channel.peer.flush();
        QStringList lines;
        QVERIFY(QTest::qWaitFor([&] {
            for (QString next = channel.server.readLine(); !next.isEmpty(); next = channel.server.readLine())
                lines << next;
            return !lines.isEmpty() && lines.last() == QLatin1String(">STATE:1,WAIT,,,,,,\n");
        }, 10000));
        QVERIFY(lines.first().size() < 24 * chunk.size());
    }
};

QTEST_GUILESS_MAIN(TestManagementServer)
#include "tst_managementserver.moc"
