#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

#include "client/ui/singleinstance.h"
#include "platform/shell/instancelock.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using Outcome = InstanceContact::Outcome;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(corvel::InstanceContact::Outcome)

namespace {

// Only a bound against a hang: every wait ends on what it waits for.
constexpr int kHangGuardMs = 30000;

const QString kLink = QStringLiteral("vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:443?type=tcp#Later");

// The running client's side as the application wires it: what it imported
// and what it answered.
struct RunningClient
{
    InstanceServer server;
    QStringList imported;
    ErrorCode answer = ErrorCode::NoError;
    QSignalSpy raised { &server, &InstanceServer::anotherStartContacted };

    RunningClient()
    {
        server.setImportHandler([this](const QString &text) {
            imported << text;
            return answer;
        });
    }
};

// A later start that sends what a test says, byte by byte as given.
struct RawStart
{
    QLocalSocket socket;
    explicit RawStart(const QString &path) { socket.connectToServer(path); }
    bool connected() { return socket.waitForConnected(kHangGuardMs); }
};

QByteArray header(quint32 length)
{
    char bytes[4];
    qToBigEndian(length, bytes);
    return QByteArray(instance_channel::kImportMagic, 8) + QByteArray(bytes, 4);
}

} // namespace

// The instance channel over real local sockets: what a later start asks and
// learns, and what the running client reads, imports and answers. The later
// start runs on a thread of its own, as it is another process; this thread
// is the running client's GUI thread and never waits on a start.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    QString path() const { return m_folder.filePath(QStringLiteral("instance")); }

    // A later start runs on a thread of its own, as it is another process,
    // while this thread serves the running client's events.
    static InstanceContact onStartsThread(const std::function<InstanceContact()> &start)
    {
        InstanceContact result;
        std::unique_ptr<QThread> thread(QThread::create([&] { result = start(); }));
        thread->start();
        QDeadlineTimer guard(kHangGuardMs);
        while (!thread->wait(QDeadlineTimer(5)) && !guard.hasExpired())
            QCoreApplication::processEvents();
        if (!thread->isFinished())
            qFatal("a later start hangs");
        return result;
    }

    InstanceContact laterStart(const std::optional<QString> &importData, const InstanceWaits &waits = {})
    {
        return onStartsThread([&] { return contactRunningInstance(path(), importData, waits); });
    }

    InstanceContact laterStartWithLock(platform::InstanceLock &lock, const std::optional<QString> &importData,
                                       const InstanceStartingWaits &waits)
    {
        return onStartsThread([&] { return contactOrClaimInstance(lock, path(), importData, waits); });
    }

    QString lockPath() const { return m_folder.filePath(QStringLiteral("instance.lock")); }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    void nobodyListens()
    {
        QCOMPARE(laterStart(std::nullopt).outcome, Outcome::NoInstance);
        QCOMPARE(laterStart(kLink).outcome, Outcome::NoInstance);
    }

    void laterStarts_data()
    {
        QTest::addColumn<std::optional<QString>>("importData");
        QTest::addColumn<ErrorCode>("answer");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<ErrorCode>("error");
        QTest::addColumn<QStringList>("imported");

        const qsizetype limit = instance_channel::maxImportBytes();
        QTest::newRow("no import") << std::optional<QString>() << ErrorCode::NoError << Outcome::Raised
                                   << ErrorCode::NoError << QStringList();
        QTest::newRow("import taken") << std::optional<QString>(kLink) << ErrorCode::NoError << Outcome::Imported
                                      << ErrorCode::NoError << QStringList { kLink };
        QTest::newRow("import refused") << std::optional<QString>(kLink) << ErrorCode::ApiConfigAlreadyAdded
                                        << Outcome::NotImported << ErrorCode::ApiConfigAlreadyAdded
                                        << QStringList { kLink };
        QTest::newRow("import at the limit") << std::optional<QString>(QString(limit, u'k')) << ErrorCode::NoError
                                             << Outcome::Imported << ErrorCode::NoError
                                             << QStringList { QString(limit, u'k') };
        QTest::newRow("oversize, never sent") << std::optional<QString>(QString(limit + 1, u'k')) << ErrorCode::NoError
                                              << Outcome::NotImported << ErrorCode::ImportInvalidConfigError
                                              << QStringList();
        QTest::newRow("text beyond ASCII") << std::optional<QString>(QStringLiteral("vpn://ключ-鍵")) << ErrorCode::NoError
                                           << Outcome::Imported << ErrorCode::NoError
                                           << QStringList { QStringLiteral("vpn://ключ-鍵") };
    }

    void laterStarts()
    {
        QFETCH(std::optional<QString>, importData);
        QFETCH(ErrorCode, answer);
        QFETCH(Outcome, outcome);
        QFETCH(ErrorCode, error);
        QFETCH(QStringList, imported);

        RunningClient running;
        QVERIFY(running.server.listen(path()));
        running.answer = answer;
        const InstanceContact contact = laterStart(importData);
        QCOMPARE(contact.outcome, outcome);
        QCOMPARE(contact.error, error);
        // Every start that reached the running client brings its window forward.
        QTRY_COMPARE_WITH_TIMEOUT(running.raised.count(), 1, kHangGuardMs);
        QCOMPARE(running.imported, imported);
    }

    // A header that announces more than an import may hold is answered
    // before a byte of the text is read.
    void oversizeRequestIsRefusedUnread()
    {
        RunningClient running;
        QVERIFY(running.server.listen(path()));
        RawStart start(path());
        QVERIFY(start.connected());
        start.socket.write(header(quint32(instance_channel::maxImportBytes() + 1)) + QByteArray(4096, 'k'));
        QTRY_VERIFY_WITH_TIMEOUT(start.socket.bytesAvailable() >= 4
                                     || start.socket.state() == QLocalSocket::UnconnectedState, kHangGuardMs);
        const QByteArray answer = start.socket.readAll();
        QCOMPARE(answer.size(), 4);
        QCOMPARE(ErrorCode(qFromBigEndian<quint32>(answer.constData())), ErrorCode::ImportInvalidConfigError);
        QCOMPARE(running.imported, QStringList());
        QCOMPARE(running.raised.count(), 0);
    }

    void requestsThatAreNoImport_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown word") << QByteArray("KYRAISE!\0\0\0\0", 12);
        QTest::newRow("header cut short") << header(40).left(6);
        QTest::newRow("text cut short") << header(40) + QByteArray(39, 'k');
    }

    void requestsThatAreNoImport()
    {
        QFETCH(QByteArray, bytes);
        RunningClient running;
        QVERIFY(running.server.listen(path()));
        {
            RawStart start(path());
            QVERIFY(start.connected());
            start.socket.write(bytes);
            QVERIFY(start.socket.waitForBytesWritten(kHangGuardMs));
        }
        // A start that asks only for the window, afterwards: once it is
        // served, the one before was handled.
        QCOMPARE(laterStart(std::nullopt).outcome, Outcome::Raised);
        QTRY_COMPARE_WITH_TIMEOUT(running.raised.count(), 1, kHangGuardMs);
        QCOMPARE(running.imported, QStringList());
    }

    // A start that never finishes its request holds nobody up, and is let
    // go once its time is over.
    void aSlowStartHoldsNobodyUp()
    {
        RunningClient running;
        running.server.setRequestWaitMs(kHangGuardMs);
        QVERIFY(running.server.listen(path()));
        RawStart slow(path());
        QVERIFY(slow.connected());
        slow.socket.write(header(40) + "vless://");
        QVERIFY(slow.socket.waitForBytesWritten(kHangGuardMs));

        QCOMPARE(laterStart(kLink).outcome, Outcome::Imported);
        QCOMPARE(running.imported, QStringList { kLink });
        slow.socket.abort();

        RunningClient impatient;
        impatient.server.setRequestWaitMs(50);
        QVERIFY(impatient.server.listen(path()));
        RawStart late(path());
        QVERIFY(late.connected());
        late.socket.write(header(40));
        QTRY_COMPARE_WITH_TIMEOUT(late.socket.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
        QCOMPARE(impatient.imported, QStringList());
        QCOMPARE(impatient.raised.count(), 0);
    }

    void tooManyStartsAtOnceAreTurnedAway()
    {
        RunningClient running;
        QVERIFY(running.server.listen(path()));
        std::vector<std::unique_ptr<RawStart>> held;
        for (int i = 0; i < InstanceServer::kMaxPendingRequests; ++i) {
            held.push_back(std::make_unique<RawStart>(path()));
            QVERIFY(held.back()->connected());
            held.back()->socket.write(header(40));
        }
        RawStart oneMore(path());
        QVERIFY(oneMore.connected());
        QTRY_COMPARE_WITH_TIMEOUT(oneMore.socket.state(), QLocalSocket::UnconnectedState, kHangGuardMs);
        QCOMPARE(running.imported, QStringList());
        // Served again once the held ones are gone.
        held.clear();
        InstanceContact contact = laterStart(kLink);
        for (QDeadlineTimer guard(kHangGuardMs); contact.outcome == Outcome::NoAnswer && !guard.hasExpired();)
            contact = laterStart(kLink);
        QCOMPARE(contact.outcome, Outcome::Imported);
        // A start turned away was told nothing and imported nothing.
        QCOMPARE(running.imported, QStringList { kLink });
    }

    // A running client that never answers leaves the later start with no
    // word after its wait; the start then says nothing was imported.
    void aRunningInstanceThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("closesAtOnce");
        QTest::newRow("keeps the connection") << false;
        QTest::newRow("closes it unanswered") << true;
    }

    void aRunningInstanceThatNeverAnswers()
    {
        QFETCH(bool, closesAtOnce);
        QLocalServer::removeServer(path());
        QLocalServer silent;
        QVERIFY(silent.listen(path()));
        QList<QLocalSocket *> accepted;
        connect(&silent, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *socket = silent.nextPendingConnection()) {
                accepted << socket;
                if (closesAtOnce)
                    socket->disconnectFromServer();
            }
        });
        const InstanceContact contact = laterStart(kLink, { kInstanceProbeWaitMs, 200 });
        QCOMPARE(contact.outcome, Outcome::NoAnswer);
        QCOMPARE(accepted.size(), 1);
    }

    // A start that finds the instance lock held asks its holder again until
    // that one listens, and becomes the running client only once the holder
    // has gone; a holder that never answers leaves it without an answer,
    // never beside it. Each step of the holder happens between two tries.
    void aStartingClientIsWaitedFor_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("startHoldsTheLock");
        QTest::addColumn<QStringList>("imported");

        QTest::newRow("none") << QString() << Outcome::NoInstance << true << QStringList();
        QTest::newRow("listens after the first try")
                << QStringLiteral("listens") << Outcome::Imported << false << QStringList { kLink };
        QTest::newRow("ends before it listens") << QStringLiteral("ends") << Outcome::NoInstance << true << QStringList();
        QTest::newRow("never listens") << QStringLiteral("never") << Outcome::NoAnswer << false << QStringList();
    }

    void aStartingClientIsWaitedFor()
    {
        QFETCH(QString, holder);
        QFETCH(Outcome, outcome);
        QFETCH(bool, startHoldsTheLock);
        QFETCH(QStringList, imported);

        RunningClient running;
        auto holding = std::make_unique<platform::InstanceLock>(lockPath());
        if (!holder.isEmpty()) {
            const platform::Result<bool> taken = holding->tryTake();
            QVERIFY(taken.ok() && *taken);
        }
        int tries = 0;
        InstanceStartingWaits waits;
        // Without a holder that changes, the first try is the last.
        waits.startingMs = holder == QLatin1String("never") ? 0 : kHangGuardMs;
        waits.betweenTries = [&] {
            QMetaObject::invokeMethod(
                    &running.server,
                    [&] {
                        if (++tries > 1)
                            return;
                        if (holder == QLatin1String("listens"))
                            QVERIFY(running.server.listen(path()));
                        else
                            holding.reset();
                    },
                    Qt::BlockingQueuedConnection);
        };

        platform::InstanceLock start(lockPath());
        const InstanceContact contact = laterStartWithLock(start, kLink, waits);
        QCOMPARE(contact.outcome, outcome);
        QCOMPARE(start.held(), startHoldsTheLock);
        QCOMPARE(tries, holder == QLatin1String("listens") || holder == QLatin1String("ends") ? 1 : 0);
        QCOMPARE(running.imported, imported);
        // The lock has one holder still, the start or the client it waited for.
        platform::InstanceLock third(lockPath());
        const platform::Result<bool> taken = third.tryTake();
        QVERIFY(taken.ok());
        QVERIFY(!*taken);
    }

    // Two starts at the same moment, neither finding a running client: one
    // becomes it, the other does not.
    void twoStartsAtOnceMakeOneClient()
    {
        platform::InstanceLock first(lockPath());
        platform::InstanceLock second(lockPath());
        InstanceStartingWaits waits;
        waits.startingMs = 0;
        InstanceContact firstContact, secondContact;
        std::unique_ptr<QThread> one(QThread::create([&] {
            firstContact = contactOrClaimInstance(first, path(), std::nullopt, waits);
        }));
        std::unique_ptr<QThread> two(QThread::create([&] {
            secondContact = contactOrClaimInstance(second, path(), std::nullopt, waits);
        }));
        one->start();
        two->start();
        QVERIFY(one->wait(QDeadlineTimer(kHangGuardMs)) && two->wait(QDeadlineTimer(kHangGuardMs)));
        QCOMPARE(int(first.held()) + int(second.held()), 1);
        const Outcome winner = first.held() ? firstContact.outcome : secondContact.outcome;
        const Outcome loser = first.held() ? secondContact.outcome : firstContact.outcome;
        QCOMPARE(winner, Outcome::NoInstance);
        QCOMPARE(loser, Outcome::NoAnswer);
    }

    // Another user's start under the name reaches nothing: no import, no window.
    void anotherUsersStartIsIgnored()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("needs root to run a start as nobody"));
        QTemporaryDir shared(QStringLiteral("/tmp/ky-instance-XXXXXX"));
        QVERIFY(shared.isValid());
        QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
        const QString socketPath = shared.filePath(QStringLiteral("instance"));
        RunningClient running;
        QVERIFY(running.server.listen(socketPath));
        // Opened to others only so that the refusal is the peer check's.
        QFile::setPermissions(socketPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
        const QString requestFile = shared.filePath(QStringLiteral("request"));
        QFile request(requestFile);
        QVERIFY(request.open(QIODevice::WriteOnly));
        request.write(instance_channel::importRequest(kLink.toUtf8()));
        request.close();
        QFile::setPermissions(requestFile, QFile::ReadOwner | QFile::ReadOther);

        ky::test::TestProcess start;
        start.setProcessChannelMode(QProcess::ForwardedChannels);
        start.start(QStringLiteral("runuser"),
                    { "-u", "nobody", "--", "socat", "-u", "FILE:" + requestFile, "UNIX-CONNECT:" + socketPath });
        QDeadlineTimer guard(kHangGuardMs);
        while (!start.waitForFinished(5) && !guard.hasExpired())
            QCoreApplication::processEvents();
        if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("runuser and socat cannot run a start as nobody"));

        // The running client's own user asks next: once that is served, the
        // other user's start was handled.
        QCOMPARE(contactRunningInstance(QString(), std::nullopt).outcome, Outcome::NoInstance);
        RawStart own(socketPath);
        QVERIFY(own.connected());
        own.socket.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(running.raised.count(), 1, kHangGuardMs);
        QCOMPARE(running.imported, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
