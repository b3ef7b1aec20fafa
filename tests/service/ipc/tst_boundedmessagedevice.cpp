#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/heldbytesbudget.h"

using corvel::BoundedMessageDevice;
using corvel::HeldBytesBudget;

namespace {

constexpr quint32 kBound = 1000;

QByteArray lengthField(quint32 length)
{
    QByteArray field(4, '\0');
    qToLittleEndian(length, field.data());
    return field;
}

QByteArray message(quint32 length, char fill = 'm')
{
    return lengthField(length) + QByteArray(int(length), fill);
}

const char kOversize[] = "Closing a client connection: its message is larger than any the client sends";
const char kRefused[] = "Closing a client connection: it sent what no client sends";
const char kNoRoom[] = "Closing a client connection: the service holds as much of its clients' messages as it may";
const char kForeign[] = "Closing a client connection: bytes came from a process other than the one that connected";

} // namespace

// Stands for the remote-object host: reads what the device lets through.
class TestBoundedMessageDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<QLocalServer> server;
    std::unique_ptr<QLocalSocket> client;
    BoundedMessageDevice *device = nullptr;

    // Everything the device passed on until no more comes for a moment.
    QByteArray drain(int quietMs = 300)
    {
        QByteArray received;
        QSignalSpy more(device, &QIODevice::readyRead);
        for (;;) {
            received += device->readAll();
            if (!more.wait(quietMs) && device->bytesAvailable() == 0)
                return received;
        }
    }

    // Sends each write in turn and collects what the device passes on after
    // each; false when a write did not leave.
    bool sendEach(const QList<QByteArray> &writes, QByteArray *passedOn)
    {
        for (const QByteArray &bytes : writes) {
            client->write(bytes);
            if (!client->waitForBytesWritten(5000))
                return false;
            *passedOn += drain();
        }
        return true;
    }

    // A fresh connection whose device takes messages up to bound bytes.
    void openConnection(quint32 bound)
    {
        client.reset();
        device = nullptr;
        server = std::make_unique<QLocalServer>();
        QVERIFY(server->listen(folder.filePath("bounded")));
        QVERIFY(BoundedMessageDevice::passCredentials(server->socketDescriptor()));
        client = std::make_unique<QLocalSocket>();
        client->connectToServer(folder.filePath("bounded"));
        QVERIFY(client->waitForConnected(5000));
        QVERIFY(server->waitForNewConnection(5000));
        // Stands for the gate: a message of 'r's is one no client sends.
        device = new BoundedMessageDevice(
                BoundedMessageDevice::takeConnection(server->nextPendingConnection()), bound,
                [](QByteArrayView body) { return !body.startsWith('r'); }, server.get());
    }

private slots:
    void init() { openConnection(kBound); }

    void cleanup()
    {
        client.reset();
        server.reset();
        device = nullptr;
    }

    void messages_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("passed");
        QTest::addColumn<QString>("why");

        const QByteArray small = message(10);
        const QByteArray largest = message(kBound);
        QTest::newRow("one small message") << QList<QByteArray> { small } << false << small << QString();
        QTest::newRow("the largest message") << QList<QByteArray> { largest } << false << largest << QString();
        QTest::newRow("an empty message") << QList<QByteArray> { message(0) } << false << message(0) << QString();
        QTest::newRow("several at once") << QList<QByteArray> { small + largest + small } << false << small + largest + small << QString();
        QTest::newRow("the length in pieces")
                << QList<QByteArray> { largest.left(1), largest.mid(1, 2), largest.mid(3) } << false << largest << QString();
        QTest::newRow("one byte over the bound") << QList<QByteArray> { message(kBound + 1) } << true << QByteArray() << QString(kOversize);
        QTest::newRow("2 GiB announced") << QList<QByteArray> { lengthField(0x7fffffff) + QByteArray(4096, 'x') } << true
                                         << QByteArray() << QString(kOversize);
        QTest::newRow("4 GiB announced") << QList<QByteArray> { lengthField(0xffffffff) } << true << QByteArray() << QString(kOversize);
        QTest::newRow("oversize after a good one")
                << QList<QByteArray> { small, lengthField(kBound + 1) } << true << small << QString(kOversize);
        // The host sees only messages the check took whole.
        QTest::newRow("a message the check refuses") << QList<QByteArray> { message(10, 'r') } << true << QByteArray() << QString(kRefused);
        QTest::newRow("refused after a good one, before the next")
                << QList<QByteArray> { small, message(10, 'r') + small } << true << small << QString(kRefused);
        QTest::newRow("a message not yet whole is not passed on")
                << QList<QByteArray> { largest.left(600) } << false << QByteArray() << QString();
    }

    void messages()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(bool, closed);
        QFETCH(QByteArray, passed);
        QFETCH(QString, why);
        if (closed)
            QTest::ignoreMessage(QtWarningMsg, why.toUtf8().constData());
        QSignalSpy gone(device, &BoundedMessageDevice::disconnected);
        QByteArray received;
        QVERIFY(sendEach(writes, &received));
        QCOMPARE(received, passed);
        QCOMPARE(device->refusedOversize(), why == kOversize);
        QCOMPARE(device->refusedMessage(), why == kRefused);
        if (closed) {
            QVERIFY(gone.size() == 1 || gone.wait(5000));
            QCOMPARE(gone.size(), 1);
            QVERIFY(client->state() == QLocalSocket::UnconnectedState || client->waitForDisconnected(5000));
        }
    }

    // A sender faster than its reader waits in the kernel: the device never
    // holds more than one message and its socket's small buffer.
    void aFastSenderIsHeldBack()
    {
        const QByteArray burst = message(kBound).repeated(2000);
        client->write(burst);
        qint64 mostHeld = 0;
        QByteArray received;
        QSignalSpy more(device, &QIODevice::readyRead);
        while (received.size() < burst.size()) {
            mostHeld = qMax(mostHeld, device->bytesAvailable());
            // The host takes only whole messages.
            while (device->bytesAvailable() >= qint64(4 + kBound))
                received += device->read(4 + kBound);
            if (received.size() < burst.size() && more.isEmpty() && !more.wait(5000))
                break;
            more.clear();
        }
        QCOMPARE(received.size(), burst.size());
        QVERIFY2(mostHeld <= qint64(4 + kBound), qPrintable(QString::number(mostHeld)));
    }

    void bytesOfAnotherProcessAreRefused_data()
    {
        QTest::addColumn<QByteArray>("ownFirst");
        QTest::newRow("another process's bytes alone") << QByteArray();
        // The read of the client's own bytes stops where the other's begin.
        QTest::newRow("after a message of the client's own") << message(7, 'o');
    }

    // The bytes of a process other than the one that connected (here a
    // child that shares the client's socket) close the connection unread;
    // what the client sent itself before them still reaches the host.
    void bytesOfAnotherProcessAreRefused()
    {
        QFETCH(QByteArray, ownFirst);
        QTest::ignoreMessage(QtWarningMsg, kForeign);
        QSignalSpy gone(device, &BoundedMessageDevice::disconnected);
        QByteArray passed;
        QObject::connect(device, &QIODevice::readyRead, device, [&] { passed += device->readAll(); });
        if (!ownFirst.isEmpty()) {
            QCOMPARE(::write(int(client->socketDescriptor()), ownFirst.constData(), size_t(ownFirst.size())),
                     ssize_t(ownFirst.size()));
        }
        const QByteArray small = message(10);
        const pid_t child = ::fork();
        if (child == 0) {
            const ssize_t sent = ::write(int(client->socketDescriptor()), small.constData(), size_t(small.size()));
            ::_exit(sent == small.size() ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(gone.size() == 1 || gone.wait(5000));
        QCOMPARE(passed, ownFirst);
        QCOMPARE(device->bytesAvailable(), qint64(0));
        QVERIFY(device->refusedMessage());
    }

    // A client that sends its last message and closes at once: the host
    // gets the message, then the end.
    void theEndRightBehindAMessageIsSeen()
    {
        const QByteArray last = message(10);
        QSignalSpy gone(device, &BoundedMessageDevice::disconnected);
        QByteArray passed;
        QObject::connect(device, &QIODevice::readyRead, device, [&] { passed += device->readAll(); });
        client->write(last);
        QVERIFY(client->waitForBytesWritten(5000));
        client->abort();
        QVERIFY(gone.size() == 1 || gone.wait(5000));
        QCOMPARE(passed, last);
        QCOMPARE(gone.size(), 1);
    }

    // Messages that take several reads each, beside small ones, pass whole
    // and in order: a read that fills its room is followed by the next.
    void messagesLongerThanOneRead()
    {
        openConnection(4 * 1024 * 1024);
        if (QTest::currentTestFailed())
            return;
        QByteArray large(3 * BoundedMessageDevice::kSocketReadChunk + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char('a' + i % 23);
        const QByteArray sent = message(5) + lengthField(quint32(large.size())) + large + message(3) + message(0);
        client->write(sent);
        QVERIFY(client->waitForBytesWritten(5000));
        QByteArray received;
        QSignalSpy more(device, &QIODevice::readyRead);
        while (received.size() < sent.size() && (more.size() > 0 || more.wait(5000))) {
            more.clear();
            received += device->readAll();
        }
        QVERIFY(received == sent);
    }

    // What a connection holds beyond one read comes from the budget, for its
    // user and all users together; a message it cannot hold whole closes the
    // connection, whole messages only wait for the host, and everything goes
    // back once read or closed.
    void aMessageTheBudgetCannotHoldClosesItsConnection_data()
    {
        const qint64 read = BoundedMessageDevice::kSocketReadChunk;
        QTest::addColumn<qint64>("perUser");
        QTest::addColumn<qint64>("inAll");
        QTest::addColumn<qint64>("othersHold");
        QTest::addColumn<qint64>("messageBytes"); // its length field included
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("closed");
        QTest::newRow("one read's worth, nothing given") << qint64(0) << qint64(0) << qint64(0) << read << 1 << false;
        QTest::newRow("within the user's share") << 2 * read << 4 * read << qint64(0) << 3 * read << 1 << false;
        QTest::newRow("over the user's share") << 2 * read << 8 * read << qint64(0) << 4 * read << 1 << true;
        QTest::newRow("within the user's share, over all users'") << 4 * read << 4 * read << 3 * read << 3 * read << 1 << true;
        // Each read ends inside a message, whose start the next read keeps.
        QTest::newRow("small messages across reads, nothing given")
                << qint64(0) << qint64(0) << qint64(0) << read / 4 - 100 << 40 << false;
    }
    void aMessageTheBudgetCannotHoldClosesItsConnection()
    {
        QFETCH(qint64, perUser);
        QFETCH(qint64, inAll);
        QFETCH(qint64, othersHold);
        QFETCH(qint64, messageBytes);
        QFETCH(int, messages);
        QFETCH(bool, closed);
        openConnection(8 * 1024 * 1024);
        if (QTest::currentTestFailed())
            return;
        const auto budget = std::make_shared<HeldBytesBudget>(perUser, inAll);
        QVERIFY(budget->take(2, othersHold));
        device->drawFrom(budget, 1);
        const QByteArray sent = message(quint32(messageBytes - 4)).repeated(messages);
        if (closed)
            QTest::ignoreMessage(QtWarningMsg, kNoRoom);
        QSignalSpy gone(device, &BoundedMessageDevice::disconnected);
        client->write(sent);
        QByteArray received;
        QSignalSpy more(device, &QIODevice::readyRead);
        while (received.size() < sent.size() && gone.isEmpty() && (more.size() > 0 || more.wait(2000))) {
            more.clear();
            received += device->readAll();
        }
        if (closed) {
            QVERIFY(gone.size() == 1 || gone.wait(5000));
            QVERIFY(device->refusedMessage());
            QCOMPARE(received, QByteArray());
        } else {
            QVERIFY(received == sent);
            QVERIFY(gone.isEmpty());
        }
        QCOMPARE(budget->heldBy(1), qint64(0));
        QCOMPARE(budget->heldInAll(), othersHold);
    }

    // Stands for the quick questions: a message of 'q's is answered by the
    // device itself, with "answer" and the message's length.
    void answerQuestions()
    {
        device->answerDirectly([](QByteArrayView body) -> BoundedMessageDevice::DirectAnswer {
            if (!body.startsWith('q'))
                return {};
            return [size = body.size()] { return "answer " + QByteArray::number(size) + ";"; };
        });
    }

    // What reaches the client, with the device's side served meanwhile (it
    // sends what waits from its event loop): `expected` bytes, waited for up
    // to waitMs.
    QByteArray receivedByClient(qsizetype expected, int waitMs)
    {
        QByteArray received;
        const QDeadlineTimer hangGuard(waitMs);
        while (received.size() < expected && !hangGuard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            client->waitForReadyRead(10);
            received += client->readAll();
        }
        return received;
    }

    void directAnswers_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QByteArray>("passed");
        QTest::addColumn<QByteArray>("answered");

        const QByteArray small = message(10);
        const QByteArray question = message(5, 'q');
        const QByteArray answer = "answer 5;";
        QTest::newRow("a question alone") << QList<QByteArray> { question } << QByteArray() << answer;
        QTest::newRow("a question after a message the host read")
                << QList<QByteArray> { small, question } << small << answer;
        // The host answers in order what it has not read yet.
        QTest::newRow("a question behind a message the host has not read")
                << QList<QByteArray> { small + question } << small + question << QByteArray();
        QTest::newRow("a message behind a question") << QList<QByteArray> { question + small } << small << answer;
        QTest::newRow("two questions at once") << QList<QByteArray> { question + question } << QByteArray()
                                               << answer + answer;
        QTest::newRow("a message the answerer leaves")
                << QList<QByteArray> { message(5, 'p') } << message(5, 'p') << QByteArray();
        // The gate judges first: a refused message is never answered.
        QTest::newRow("a question the check refuses")
                << QList<QByteArray> { message(5, 'r') } << QByteArray() << QByteArray();
    }

    void directAnswers()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QByteArray, passed);
        QFETCH(QByteArray, answered);
        answerQuestions();
        const bool refused = writes.first().mid(4, 1) == "r";
        if (refused)
            QTest::ignoreMessage(QtWarningMsg, kRefused);
        QByteArray received;
        QVERIFY(sendEach(writes, &received));
        QCOMPARE(received, passed);
        if (refused) {
            QVERIFY(client->state() == QLocalSocket::UnconnectedState || client->waitForDisconnected(5000));
            QCOMPARE(client->readAll(), QByteArray());
            return;
        }
        // A last question, always answered: what came before its answer is
        // all the row's writes were answered with.
        client->write(message(7, 'q'));
        QVERIFY(client->waitForBytesWritten(5000));
        const QByteArray expected = answered + "answer 7;";
        QCOMPARE(receivedByClient(expected.size(), 5000), expected);
    }

    // A slot that turns the event loop while its answer is made: a question
    // that arrives meanwhile is answered after it, in the order of the calls.
    void answersLeaveInTheOrderOfTheirCalls()
    {
        QLocalSocket *asker = client.get();
        device->answerDirectly([asker](QByteArrayView body) -> BoundedMessageDevice::DirectAnswer {
            if (body.startsWith('n')) {
                return [asker] {
                    asker->write(message(5, 'q'));
                    asker->waitForBytesWritten(5000);
                    // The second question is in the socket: this turn sees it.
                    QCoreApplication::processEvents();
                    return QByteArray("first;");
                };
            }
            if (body.startsWith('q'))
                return [] { return QByteArray("second;"); };
            return {};
        });
        client->write(message(6, 'n'));
        QVERIFY(client->waitForBytesWritten(5000));
        QCOMPARE(receivedByClient(qsizetype(strlen("first;second;")), 5000), QByteArray("first;second;"));
    }

    // A question's answer follows the host's answers still waiting for room
    // in the socket.
    void directAnswerFollowsTheHostsUnsentAnswers()
    {
        answerQuestions();
        const QByteArray large(8 * 1024 * 1024, 'l');
        QCOMPARE(device->write(large), qint64(large.size()));
        QVERIFY(device->bytesToWrite() > 0);
        client->write(message(5, 'q'));
        QVERIFY(client->waitForBytesWritten(5000));
        const QByteArray expected = large + "answer 5;";
        const QByteArray received = receivedByClient(expected.size(), 60000);
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }

    // The caller waits for each answer: one written to the device is in the
    // kernel when the write returns, not once the event loop turns again.
    void answersLeaveAtOnce()
    {
        const QByteArray answer = message(10);
        QCOMPARE(device->write(answer), qint64(answer.size()));
        QCOMPARE(device->bytesToWrite(), qint64(0));
        // Waits on the client's socket alone: no event of the device's side runs.
        QByteArray received;
        while (received.size() < answer.size() && client->waitForReadyRead(5000))
            received += client->readAll();
        QCOMPARE(received, answer);
    }

    // An answer larger than the kernel takes at once: the rest waits in the
    // socket, and a later answer follows it, in order, as the client reads.
    void answersBeyondTheKernelsRoomFollowInOrder()
    {
        QByteArray large(8 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i % 251);
        const QByteArray next = message(3);
        QCOMPARE(device->write(large), qint64(large.size()));
        QVERIFY(device->bytesToWrite() > 0);
        QCOMPARE(device->write(next), qint64(next.size()));
        const QByteArray expected = large + next;
        const QByteArray received = receivedByClient(expected.size(), 60000);
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }
};

QTEST_GUILESS_MAIN(TestBoundedMessageDevice)
#include "tst_boundedmessagedevice.moc"
