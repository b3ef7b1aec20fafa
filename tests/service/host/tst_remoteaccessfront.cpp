/*
 * Exercises the host's remote access calls at two levels: through a per-connection front that
 * answers with system error codes, and directly on the StrongSwan object behind it. The init slot
 * builds a new StrongSwan object around a daemon whose program path does not exist, and the tests
 * lend that object to a local front as a raw pointer. The import test replaces it with one whose
 * program is a silent script, and needs root. The stop is tested twice: through a flag the front
 * asks for, and through beginShutdown on the object itself.
 */
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "platform/faults/systemerrors.h"
#include "platform/remoteaccess/remoteaccessrecord.h"
#include "platform/strongswan/charondaemon.h"
#include "platform/strongswan/strongswanremoteaccess.h"
#include "service/host/remoteaccessfront.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;
namespace system_error = corvel::platform::system_error;

namespace {

// A record the front accepts as it stands. It is returned by value, so a test can spoil one field
// of its copy and attribute the refusal to that field.
platform::RemoteAccessEntry entry()
{
    using namespace platform::entryvalue;
    platform::RemoteAccessEntry e;
    e.size = platform::StrongSwanRemoteAccess::kEntryRecordSize;
    e.type = kTypeVpn;
    e.netProtocols = kNetProtocolsIpAndIpv6;
    e.localPhoneNumber = QStringLiteral("vpn.example.net");
    e.deviceType = QStringLiteral("vpn");
    e.options2 = kOption2RequireMachineCertificates;
    e.options = kOptionRemoteDefaultGateway;
    e.vpnStrategy = kStrategyIkev2Only;
    return e;
}

} // namespace

// What a client connection may ask of the phone book: arguments are checked
// before they reach it, and nothing reaches charon without an imported
// certificate. charon itself is not started here.
class TestRemoteAccessFront : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Owned here and only lent to the fronts, which are locals of the test functions and so are
    // gone before init replaces it.
    std::shared_ptr<platform::StrongSwanRemoteAccess> remoteAccess;
    bool stopping = false;

private slots:
    // Qt Test calls this before every test function and every data row, so an entry stored by one
    // row lives in an object the next row no longer uses.
    void init()
    {
        platform::CharonDaemon::Settings settings;
        settings.program = folder.filePath(QStringLiteral("no-charon"));
        settings.systemSocket = folder.filePath(QStringLiteral("no-socket"));
        settings.runtimeFolder = folder.filePath(QStringLiteral("charon"));
        remoteAccess = std::make_shared<platform::StrongSwanRemoteAccess>(
            std::make_shared<platform::CharonDaemon>(settings));
        stopping = false;
    }

    void refusesMalformedArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("record");
        // QTestData checks the streamed type against the column's exactly, hence the quint32 casts
        // around the error codes in the rows.
        QTest::addColumn<quint32>("result");
        const QVariantMap good = platform::remoteAccessEntryToMap(entry());
        QVariantMap wrongType = good;
        // The key stays and only the value changes: the literal makes a QVariant holding an int,
        // so the row tests the variant's type, not its number.
        wrongType.insert(QStringLiteral("options"), 0x10);
        platform::RemoteAccessEntry otherSize = entry();
        otherSize.size = 100;
        QTest::newRow("stored") << "KestrelYard IKEv2" << good << 0u;
        QTest::newRow("empty name") << "" << good << quint32(system_error::InvalidParameter);
        QTest::newRow("name too long") << QString(257, u'n') << good << quint32(system_error::InvalidParameter);
        QTest::newRow("a field of another type") << "e" << wrongType << quint32(system_error::InvalidParameter);
        QTest::newRow("empty record") << "e" << QVariantMap() << quint32(system_error::InvalidParameter);
        QTest::newRow("another record size") << "e" << platform::remoteAccessEntryToMap(otherSize)
                                             << quint32(system_error::InvalidParameter);
    }

    // An accepted name is then reported as already existing. For a refused row the question is
    // about "e", which must still be free (0), even where the row's own name was empty or 257
    // characters long.
    void refusesMalformedArguments()
    {
        QFETCH(QString, name);
        QFETCH(QVariantMap, record);
        QFETCH(quint32, result);
        IpcRemoteAccessFront front(remoteAccess.get(), [this] { return stopping; });
        QCOMPARE(front.setEntryProperties(name, record), result);
        // Stored only when accepted.
        if (result == 0)
            QCOMPARE(front.validateEntryName(name), quint32(system_error::AlreadyExists));
        else
            QCOMPARE(front.validateEntryName(QStringLiteral("e")), 0u);
    }

    // Without an imported certificate a dial goes nowhere; a handle that
    // this connection did not get cannot be hung up.
    void dialNeedsCredentialsAndOwnHandles()
    {
        IpcRemoteAccessFront front(remoteAccess.get(), [this] { return stopping; });
        QCOMPARE(front.setEntryProperties("e", platform::remoteAccessEntryToMap(entry())), 0u);
        const QVariantMap answer = front.dial("e", platform::DialParameters::kRecordSize);
        QCOMPARE(answer.value("result").value<quint32>(), quint32(system_error::NotFound));
        QCOMPARE(front.dial("unknown", platform::DialParameters::kRecordSize).value("result").value<quint32>(),
                 quint32(system_error::InvalidParameter));
        // The dial failed, so whatever handle its answer carries must not work. If the key were
        // absent, value() would yield 0, which must be refused as well.
        QCOMPARE(front.hangUp(answer.value("handle").value<quint64>()), quint32(system_error::InvalidHandle));
        QCOMPARE(front.hangUp(12345), quint32(system_error::InvalidHandle));

        // The spy has to exist before deliver is called, since it records only signals emitted
        // after its construction.
        QSignalSpy states(&front, &IpcRemoteAccessInterfaceSource::dialStateChanged);
        front.deliver(answer.value("handle").value<quint64>(), 8192, 0);
        QCOMPARE(states.size(), 0);
    }

    // An import whose daemon cannot run is refused with the reason, and
    // stores nothing.
    void importWithoutCharonIsRefused()
    {
        QCOMPARE(remoteAccess->loadClientCredentials("key", "certificate", { "ca" }),
                 system_error::NotSupported);
        QVERIFY(!remoteAccess->hasClientCredentials());
        // The empty CA list is reported as invalid data although this daemon cannot run either, so
        // the arguments' error takes precedence over NotSupported.
        QCOMPARE(remoteAccess->loadClientCredentials("key", "certificate", {}), system_error::InvalidData);
    }

    // An import waits for charon on its caller's thread, never longer than
    // the service takes to begin its stop: a charon that never answers is
    // given up at once, and nothing is started or loaded from then on.
    void theStopEndsAnImportWaitingForCharon()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("charon runs in a mount namespace of its own, which needs root"));
        const QString started = folder.filePath(QStringLiteral("started"));
        const QString program = folder.filePath(QStringLiteral("silent-charon"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The shell writes its own process id, and exec keeps that id for sleep, so the number in
        // the file identifies the process that stays running. It never creates a socket.
        script.write("#!/bin/sh\necho $$ > " + QFile::encodeName(started) + "\nexec sleep 600\n");
        // Closing flushes the script to disk and releases the write handle; Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        platform::CharonDaemon::Settings settings;
        settings.program = program;
        settings.systemSocket = folder.filePath(QStringLiteral("no-socket"));
        settings.runtimeFolder = folder.filePath(QStringLiteral("charon"));
        // Far beyond the hang guard: only the stop ends the wait.
        settings.startWaitMs = 600000;
        remoteAccess = std::make_shared<platform::StrongSwanRemoteAccess>(std::make_shared<platform::CharonDaemon>(settings));

        std::atomic<quint32> imported { 0 };
        // The import blocks its caller, so it runs on a second thread while this one waits for the
        // script and begins the stop.
        std::thread importer([this, &imported] { imported = remoteAccess->loadClientCredentials("key", "certificate", { "ca" }); });
        // The redirection creates the file before echo writes to it, so existence alone could lead
        // to reading an empty process id.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started) && QFileInfo(started).size() > 0, 30000);
        QFile pidFile(started);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 charon = pidFile.readAll().trimmed().toLongLong();
        remoteAccess->beginShutdown();
        // Returns only once the import has given up; after it the result is final and the thread
        // no longer uses the local variable. The initial 0 would mean success, so the comparison
        // below also proves that a result was stored.
        importer.join();
        QCOMPARE(imported.load(), quint32(system_error::NotSupported));
        QVERIFY(!remoteAccess->hasClientCredentials());
        // Signal 0 delivers nothing and only tests whether the process exists. A killed but
        // unreaped child would still pass both probes, so this also requires that it was waited
        // for.
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(charon)) || ::kill(pid_t(charon), 0) != 0);
        // The same arguments now give InvalidState instead of NotSupported: the stop is
        // remembered, not just applied to the import that was waiting.
        QCOMPARE(remoteAccess->loadClientCredentials("key", "certificate", { "ca" }), quint32(system_error::InvalidState));
    }

    void refusesEverythingOnceTheServiceStops()
    {
        IpcRemoteAccessFront front(remoteAccess.get(), [this] { return stopping; });
        // Set after the front is built: the lambda captured this, not the value, so the front sees
        // the change at its next call.
        stopping = true;
        QCOMPARE(front.setEntryProperties("e", platform::remoteAccessEntryToMap(entry())),
                 quint32(system_error::InvalidState));
        QCOMPARE(front.dial("e", platform::DialParameters::kRecordSize).value("result").value<quint32>(),
                 quint32(system_error::InvalidState));
        // This call returns a size and has no room for an error code, so a stopping service
        // answers 0.
        QCOMPARE(front.entryRecordSize(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestRemoteAccessFront)
#include "tst_remoteaccessfront.moc"
