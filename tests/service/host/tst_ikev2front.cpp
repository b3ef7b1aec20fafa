/*
 * Runs the service's IKEv2 front against a fake charon, with certificates made by the openssl
 * program, and checks both what the front returns and what reached charon. The certificate files
 * are made once. Each test then gets its own fake charon and connection store, and the fronts it
 * makes share that store, each standing for one client connection of a given user. A connect
 * returns a connection id, or 0 when refused, and the fake's record of requests shows whether a
 * refusal came before charon was contacted. Fronts hold a plain pointer to the store, so they must
 * be gone before it is.
 */
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "common/ikev2/ikev2connectionrequest.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/ikeconnections.h"
#include "service/host/ikev2front.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/vici/fakecharon.h"

using namespace corvel;
using ky::test::FakeCharon;

namespace {

// Two different users, neither of them root; user 0 plays root in aConnectionIsItsUsers.
constexpr quint32 kUser = 1000;
constexpr quint32 kOtherUser = 1001;

// True only when openssl ended by itself within a minute with exit code 0. It runs inside the
// folder, so the arguments can name files without a path.
bool runOpenSsl(const QString &folder, const QStringList &arguments)
{
    ky::test::TestProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

} // namespace

// What a client connection may ask of the service's IKEv2 connections: the
// request is checked as a whole and the certificate opened from its bytes
// before anything reaches charon, and a connection is its user's alone.
class TestIkev2Front : public QObject
{
    Q_OBJECT

    QTemporaryDir pki;
    // Set once by initTestCase and read by init before each test.
    bool pkiReady = false;
    std::unique_ptr<FakeCharon> charon;
    // Fronts get this as a raw pointer. Tests keep their fronts in locals, which are destroyed
    // before cleanup() drops the store.
    std::shared_ptr<platform::IkeConnections> connections;
    // Fronts read this through a callback at the time they ask, so setting it also affects a front
    // made earlier.
    bool stopping = false;

    // Gives an empty array when the file cannot be opened, which a front would see as a request
    // with no certificate.
    QByteArray file(const QString &name) const
    {
        QFile source(pki.filePath(name));
        return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    }
    // The defaults make the one request that is accepted: a client certificate with its key and
    // CA, and the password the files were exported with. Refusal cases change one part of it.
    Ikev2ConnectionRequest request(const QString &name = QStringLiteral("withca.p12"),
                                   const QString &password = QStringLiteral("s3cret")) const
    {
        return Ikev2ConnectionRequest { QStringLiteral("vpn.example.net"), file(name), password };
    }
    static quint64 ask(IpcIkev2Front &ikev2, const Ikev2ConnectionRequest &asked)
    {
        return ikev2.connectIkev2(asked.server, asked.certificate, asked.password);
    }
    std::unique_ptr<IpcIkev2Front> front(quint32 user = kUser)
    {
        return std::make_unique<IpcIkev2Front>(connections.get(), user, [this] { return stopping; });
    }

private slots:
    void initTestCase()
    {
        // A CA, a client certificate signed by it, a second client
        // certificate and PKCS#12 files in the shapes the service tells apart.
        const QString dir = pki.path();
        // The keys are written unencrypted (-nodes), so the later signing and export steps never
        // stop to ask for a passphrase.
        const QStringList ec = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
        // Turns name.csr into name.crt, so the request and the CA's certificate and key must exist
        // already.
        const auto signedBy = [&dir](const char *name) {
            return runOpenSsl(dir, { "x509", "-req", "-in", QString(name) + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                     "-CAcreateserial", "-out", QString(name) + ".crt", "-days", "2" });
        };
        // Every file gets the same password, so the files differ only in the certificates and keys
        // they hold.
        const auto pkcs12 = [&dir](const QStringList &contents, const char *out) {
            return runOpenSsl(dir, QStringList { "pkcs12", "-export" } + contents
                                       + QStringList { "-out", out, "-passout", "pass:s3cret" });
        };
        // The order matters: the CA comes first, each request before its signing, and the exports
        // last. The first failing step skips the rest and leaves pkiReady false.
        pkiReady = runOpenSsl(dir, QStringList { "req", "-x509" } + ec + QStringList { "-keyout", "ca.key", "-out", "ca.crt", "-subj", "/CN=KyTest CA", "-days", "2" })
                   && runOpenSsl(dir, QStringList { "req" } + ec + QStringList { "-keyout", "client.key", "-out", "client.csr", "-subj", "/CN=client" })
                   && signedBy("client")
                   && runOpenSsl(dir, QStringList { "req" } + ec + QStringList { "-keyout", "other.key", "-out", "other.csr", "-subj", "/CN=other" })
                   && signedBy("other")
                   && pkcs12({ "-inkey", "client.key", "-in", "client.crt", "-certfile", "ca.crt" }, "withca.p12")
                   && pkcs12({ "-inkey", "client.key", "-in", "client.crt" }, "single.p12")
                   && pkcs12({ "-inkey", "client.key", "-in", "client.crt", "-certfile", "other.crt" }, "second.p12")
                   && pkcs12({ "-inkey", "ca.key", "-in", "ca.crt" }, "caonly.p12")
                   && pkcs12({ "-nokeys", "-in", "client.crt" }, "nokey.p12");
    }

    void init()
    {
        // Checked before anything else: without the files, request() would carry empty bytes and
        // the refusal tests would pass for the wrong reason.
        if (!pkiReady)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("openssl could not make the certificate fixtures"));
        charon = std::make_unique<FakeCharon>();
        QVERIFY(charon->listening());
        platform::CharonDaemon::Settings settings;
        // No file of this name is made here, so the answers come from the fake behind systemSocket
        // and not from a daemon started for the test.
        settings.program = charon->folder() + QStringLiteral("/no-charon");
        settings.systemSocket = charon->socketPath();
        settings.runtimeFolder = charon->folder() + QStringLiteral("/ours");
        connections = std::make_shared<platform::IkeConnections>(
            std::make_shared<platform::CharonDaemon>(settings), platform::IkeConnections::Waits { 2000, 5000, 1000 });
        // An initiation that never completes keeps a new connection in the Connecting state, which
        // aConnectionIsItsUsers reads back.
        charon->setInitiation(FakeCharon::Initiation::Hangs);
        stopping = false;
    }

    void cleanup()
    {
        // The store goes first, while the charon it talks to is still there.
        connections.reset();
        charon.reset();
    }

    // Nothing reaches charon for a request that is not exactly the record,
    // within its bounds, with one client certificate, its key and its CA.
    void refusesWhatIsNotOneRequest_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("certificate");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connected");
        const Ikev2ConnectionRequest good = request();
        // The accepted case shows that the refusals below come from the part each row changes.
        QTest::newRow("the client certificate with its key and CA") << good.server << good.certificate << good.password << true;
        // The bytes here are a path to a good file; the front takes contents, so a path must not
        // be opened for the client.
        QTest::newRow("the certificate's file named")
            << good.server << QFile::encodeName(pki.filePath("withca.p12")) << good.password << false;
        QTest::newRow("no certificate") << good.server << QByteArray() << good.password << false;
        // The one host check: no server other readers read as another.
        for (const char *server : { "a.example,b.example", "010.0.0.1", "1.2.3", "0x7f.0.0.1", "0.0.0.0", "::",
                                    "vpn.example.net ", " vpn.example.net", "224.0.0.1", "255.255.255.255" })
            QTest::addRow("server \"%s\"", server) << QString::fromLatin1(server) << good.certificate << good.password << false;
        // The certificate's reader would end the password at its NUL.
        QTest::newRow("a password with a NUL")
            << good.server << good.certificate << QStringLiteral("s3cret") + QChar(0) + QStringLiteral("more") << false;
        // One byte over the limit.
        QTest::newRow("a certificate too big")
            << good.server << QByteArray(Ikev2ConnectionRequest::kMaxCertificateBytes + 1, 'x') << good.password << false;
        QTest::newRow("a password too long")
            << request("withca.p12", QString(Ikev2ConnectionRequest::kMaxPasswordLength + 1, u'p')).server << request("withca.p12", QString(Ikev2ConnectionRequest::kMaxPasswordLength + 1, u'p')).certificate << request("withca.p12", QString(Ikev2ConnectionRequest::kMaxPasswordLength + 1, u'p')).password << false;
        // The file is good, but it was exported with another password.
        QTest::newRow("wrong password") << request("withca.p12", "guess").server << request("withca.p12", "guess").certificate << request("withca.p12", "guess").password << false;
        QTest::newRow("without a CA") << request("single.p12").server << request("single.p12").certificate << request("single.p12").password << false;
        // Holds two client certificates, client and other, and no CA.
        QTest::newRow("a second client certificate") << request("second.p12").server << request("second.p12").certificate << request("second.p12").password << false;
        QTest::newRow("a CA certificate with its key") << request("caonly.p12").server << request("caonly.p12").certificate << request("caonly.p12").password << false;
        QTest::newRow("without a key") << request("nokey.p12").server << request("nokey.p12").certificate << request("nokey.p12").password << false;
        // A plain certificate file, not a PKCS#12 container.
        QTest::newRow("not a PKCS#12") << request("client.crt").server << request("client.crt").certificate << request("client.crt").password << false;
    }

    void refusesWhatIsNotOneRequest()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, certificate);
        QFETCH(QString, password);
        QFETCH(bool, connected);
        const auto ikev2 = front();
        const quint64 connection = ikev2->connectIkev2(server, certificate, password);
        QCOMPARE(connection != 0, connected);
        // init() runs again for each row, so the fake's counts start at zero and an accepted
        // request accounts for exactly one of each load.
        QCOMPARE(charon->asked("load-conn").size(), connected ? 1 : 0);
        QCOMPARE(charon->asked("load-key").size(), connected ? 1 : 0);
    }

    // Another user neither reads nor ends a connection; its owner, from any
    // of its client connections, and root do. States reach only the client
    // connection that made it.
    void aConnectionIsItsUsers()
    {
        const auto owner = front(kUser);
        const auto sameUser = front(kUser);
        const auto other = front(kOtherUser);
        const auto root = front(0);
        // The spies are attached before the connect, so the counts below cover everything emitted
        // since then.
        QSignalSpy ownerStates(owner.get(), &IpcIkev2InterfaceSource::ikev2StateChanged);
        QSignalSpy otherStates(other.get(), &IpcIkev2InterfaceSource::ikev2StateChanged);

        const quint64 first = ask(*owner, request());
        QVERIFY(first != 0);
        QCOMPARE(owner->ikev2State(first), quint32(platform::IkeConnectionState::Connecting));
        QCOMPARE(other->ikev2State(first), 0u);
        QVERIFY(!other->disconnectIkev2(first));
        QCOMPARE(connections->ownerOf(first), kUser);
        // Both fronts are handed the same state change; only the one that made the connection
        // passes it on as a signal.
        owner->deliver(first, 2, 0);
        other->deliver(first, 2, 0);
        QCOMPARE(ownerStates.size(), 1);
        QCOMPARE(otherStates.size(), 0);
        QVERIFY(sameUser->disconnectIkev2(first));
        // The connection was already ended through sameUser, so even its owner gets false the
        // second time.
        QVERIFY(!owner->disconnectIkev2(first));

        const quint64 second = ask(*owner, request());
        // The id of an ended connection is not given to the next one.
        QVERIFY(second != 0 && second != first);
        QVERIFY(root->disconnectIkev2(second));
        QCOMPARE(connections->ownerOf(second), std::nullopt);
        QVERIFY(!owner->disconnectIkev2(12345));
        QVERIFY(!connections->holdsAny());
    }

    // What a client connection made ends when it goes; it holds a few at most.
    void aClientConnectionsConnectionsEndWithIt()
    {
        auto ikev2 = front();
        QList<quint64> made;
        for (int i = 0; i < IpcIkev2Front::kMaxOpenConnections; ++i)
            made << ask(*ikev2, request());
        QVERIFY(!made.contains(0));
        // The front is full now, so one more request is refused although it is a good one.
        QCOMPARE(ask(*ikev2, request()), 0u);
        // One ended makes room for another.
        QVERIFY(ikev2->disconnectIkev2(made.takeLast()));
        made << ask(*ikev2, request());
        QVERIFY(made.last() != 0);
        // Destroying the front stands for the client connection going away.
        ikev2.reset();
        for (const quint64 connection : made)
            QCOMPARE(connections->ownerOf(connection), std::nullopt);
    }

    // A connection is part of the machine's protection: one the protection
    // refuses reaches no charon; one it admits is made inside the admission
    // and told ended when its owner ends it or its client connection goes.
    void aConnectionMeetsTheProtection_data()
    {
        QTest::addColumn<bool>("admitted");
        QTest::newRow("admitted") << true;
        QTest::newRow("refused") << false;
    }

    void aConnectionMeetsTheProtection()
    {
        QFETCH(bool, admitted);
        int admissions = 0;
        int madeInside = 0;
        int ended = 0;
        auto ikev2 = front();
        // The first callback decides on admission and runs make only when it admits; the second is
        // told of each end. Admission returns true whatever make gives, so madeInside counts the
        // connections really made.
        ikev2->setProtection({ [&](const std::function<bool()> &make) {
                                  ++admissions;
                                  if (!admitted)
                                      return false;
                                  madeInside += make() ? 1 : 0;
                                  return true;
                              },
                               [&ended] { ++ended; } });
        const quint64 first = ask(*ikev2, request());
        QCOMPARE(admissions, 1);
        QCOMPARE(first != 0, admitted);
        QCOMPARE(charon->asked("load-key").size(), admitted ? 1 : 0);
        QCOMPARE(charon->asked("load-conn").size(), admitted ? 1 : 0);
        if (!admitted)
            return;
        QCOMPARE(madeInside, 1);
        const quint64 second = ask(*ikev2, request());
        QVERIFY(second != 0);
        QVERIFY(ikev2->disconnectIkev2(first));
        QCOMPARE(ended, 1);
        ikev2.reset();
        // Two were made: the explicit disconnect told of the first, and the front's end told only
        // of the second, giving 2 and not 3.
        QCOMPARE(ended, 2);
        QVERIFY(!connections->holdsAny());
    }

    void refusesEverythingOnceTheServiceStops()
    {
        const auto ikev2 = front();
        stopping = true;
        QCOMPARE(ask(*ikev2, request()), 0u);
        // The whole journal is checked, so the refusal came before any request to charon, not just
        // before the loads.
        QVERIFY(charon->journal().isEmpty());
    }

    // A connect waits for charon on its caller's thread, never longer than
    // the service takes to begin its stop: a charon that never answers is
    // given up at once, and nothing is started or loaded from then on.
    void theStopEndsAConnectWaitingForCharon()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("charon runs in a mount namespace of its own, which needs root"));
        const QString started = charon->folder() + QStringLiteral("/started");
        const QString program = charon->folder() + QStringLiteral("/silent-charon");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The shell writes its pid and then becomes sleep through exec, which keeps that pid. The
        // file therefore names the process that must be gone later, one that never opens a socket.
        script.write("#!/bin/sh\necho $$ > " + QFile::encodeName(started) + "\nexec sleep 600\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        platform::CharonDaemon::Settings settings;
        settings.program = program;
        // Nothing listens here, so the daemon has to start the program above.
        settings.systemSocket = charon->folder() + QStringLiteral("/no-socket");
        settings.runtimeFolder = charon->folder() + QStringLiteral("/charon");
        // Far beyond the hang guard: only the stop ends the wait.
        settings.startWaitMs = 600000;
        connections = std::make_shared<platform::IkeConnections>(std::make_shared<platform::CharonDaemon>(settings));

        const Ikev2ConnectionRequest asked = request();
        // Starts at 1, so a 0 at the end can only have been stored by the connect.
        std::atomic<quint64> connected { 1 };
        std::thread connector([this, &connected, asked] {
            // This front is never told of a stop, so the wait can end early only through
            // beginShutdown() on the store.
            IpcIkev2Front ikev2(connections.get(), kUser, [] { return false; });
            connected = ask(ikev2, asked);
        });
        // The redirection creates the file before echo fills it, so existing is not enough; the
        // size shows the pid is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) && QFileInfo(started).size() > 0, 30000);
        QFile pidFile(started);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 charonPid = pidFile.readAll().trimmed().toLongLong();
        connections->beginShutdown();
        // Returns only once the connect has given up.
        connector.join();
        QCOMPARE(connected.load(), 0u);
        // Signal 0 delivers nothing and only tests whether the pid can be signalled.
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(charonPid)) || ::kill(pid_t(charonPid), 0) != 0);
        // The member stopping is still false, so this refusal comes from the store having begun
        // its shutdown.
        QCOMPARE(ask(*front(), request()), 0u);
    }
};

QTEST_GUILESS_MAIN(TestIkev2Front)
#include "tst_ikev2front.moc"
