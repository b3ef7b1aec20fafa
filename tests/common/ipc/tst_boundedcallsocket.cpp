#include <QDataStream>
#include <QLocalServer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "common/ipc/boundedcallsocket.h"

using corvel::BoundedCallSocket;

namespace {

constexpr quint32 kBound = 256;

QByteArray framed(const QByteArray &body)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((quint32(body.size()) >> (8 * i)) & 0xff);
    return bytes + body;
}

QDataStream &protocol(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_2);
    stream.setByteOrder(QDataStream::LittleEndian);
    return stream;
}

// A call as the remote-object protocol frames it: its kind, the object's
// name, what it carries, its serial number and a property index.
QByteArray call(qsizetype size, qint32 serial, quint16 kind = 6, const QString &name = QStringLiteral("IpcInterface"))
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    protocol(out) << kind << name << qint32(0) << qint32(1);
    body += QByteArray(qMax<qsizetype>(0, size - body.size() - 8), 'x');
    QDataStream tail(&body, QIODevice::Append);
    protocol(tail) << serial << qint32(-1);
    return framed(body);
}

// The answer the protocol reads for a call: its kind, the object's name, the
// call's serial number and an empty value.
QByteArray answerTo(qint32 serial, const QString &name = QStringLiteral("IpcInterface"))
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    protocol(out) << quint16(7) << name << serial << QVariant();
    return framed(body);
}

} // namespace

// The client's socket to a service pipe, against a server of the test's own:
// what it sends and what it hands its reader, whatever pieces they come in.
class TestBoundedCallSocket : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<BoundedCallSocket> client;
    QLocalSocket *peer = nullptr;

    // Everything the server has received once it holds count bytes.
    QByteArray received(qsizetype count)
    {
        QByteArray bytes;
        (void)QTest::qWaitFor([&] {
            bytes += peer->readAll();
            return bytes.size() >= count;
        }, 5000);
        return bytes + peer->readAll();
    }

    // What the client's reader is handed once it holds count bytes.
    QByteArray read(qsizetype count)
    {
        QByteArray bytes;
        (void)QTest::qWaitFor([&] {
            bytes += client->read(qMax<qint64>(1, client->bytesAvailable()));
            return bytes.size() >= count;
        }, 5000);
        return bytes;
    }

private slots:
    void init()
    {
        server = std::make_unique<QLocalServer>();
        QVERIFY(server->listen(folder.filePath(QStringLiteral("pipe"))));
        client = std::make_unique<BoundedCallSocket>(kBound);
        client->connectToServer(server->fullServerName());
        QVERIFY(client->waitForConnected(5000));
        QVERIFY(server->waitForNewConnection(5000));
        peer = server->nextPendingConnection();
        QVERIFY(peer);
    }

    void cleanup()
    {
        client.reset();
        server.reset();
        peer = nullptr;
    }

    // Calls within the bound reach the service byte for byte; one over it
    // never does, whichever writes carry them.
    void sendsWhatFits_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("one write") << 0;
        QTest::newRow("a byte at a time") << 1;
        QTest::newRow("three bytes at a time") << 3;
        QTest::newRow("250 bytes at a time") << 250;
    }
    void sendsWhatFits()
    {
        QFETCH(int, piece);
        const QByteArray first = call(100, 1);
        const QByteArray largest = call(kBound, 2);
        const QByteArray over = call(kBound + 1, 3);
        const QByteArray last = call(40, 4);
        const QByteArray stream = first + largest + over + last;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype size = piece == 0 ? stream.size() : qMin<qsizetype>(piece, stream.size() - at);
            QCOMPARE(client->write(stream.mid(at, size)), qint64(size));
            at += size;
        }
        const QByteArray expected = first + largest + last;
        QCOMPARE(received(expected.size()), expected);
        // The refused call is answered here, as the service would have.
        QCOMPARE(read(answerTo(3).size()), answerTo(3));
    }

    // An answer made here waits for the end of the service's message under
    // way and comes whole right behind it.
    void answerComesBetweenTheServicesMessages()
    {
        const QByteArray underWay = framed(QByteArray(300, 'a'));
        const QByteArray next = framed(QByteArray(20, 'b'));
        peer->write(underWay.left(100));
        peer->flush();
        QCOMPARE(read(100), underWay.left(100));
        client->write(call(kBound + 10, 7));
        // Its reader is told on the next turn of the event loop: still nothing.
        QCoreApplication::processEvents();
        QCOMPARE(client->bytesAvailable(), 0);
        peer->write(underWay.mid(100) + next);
        peer->flush();
        const QByteArray expected = underWay.mid(100) + answerTo(7) + next;
        QCOMPARE(read(expected.size()), expected);
    }

    // Only a call its caller waits for gets an answer.
    void noAnswerWhereNoneIsAwaited_data()
    {
        QTest::addColumn<QByteArray>("refused");
        QTest::newRow("a call without an answer") << call(kBound + 1, -1);
        QTest::newRow("another kind of message") << call(kBound + 1, 5, 8);
    }
    void noAnswerWhereNoneIsAwaited()
    {
        QFETCH(QByteArray, refused);
        const QByteArray after = call(30, 9);
        client->write(refused + after);
        QCOMPARE(received(after.size()), after);
        peer->write(framed("ok"));
        peer->flush();
        QCOMPARE(read(6), framed("ok"));
        QCOMPARE(client->bytesAvailable(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBoundedCallSocket)
#include "tst_boundedcallsocket.moc"
