/*
 * Takes the OpenVPN connection object through its whole life: preparing the adapter, launching
 * OpenVPN, reading the management channel, proving the tunnel ready and giving everything back.
 * Three substitutes surround it: a service that records its calls and answers from a queue, a
 * route table in memory, and a local socket that plays OpenVPN. A test queues the answers it needs
 * before the step that asks for them, then compares the recorded calls, the state and the
 * lifecycle records. The order of the service calls is part of what is checked, because teardown
 * relies on it. The service is created by the first test function and shared by those after it, so
 * that function has to stay first.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/connection/openvpn/lifecyclelog.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "common/ipc/ipcclient.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "support/connectionrig.h"
#include "tests/support/logcapture.h"
#include "tests/common/ipc/workerthread.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

// A lease is 32 lower-case hexadecimal digits. The rows for malformed replies derive from this one
// by upper-casing it or by cutting it to 31 digits, so it has to contain letters.
const QString kLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGuid = QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}");
const QString kLink = QStringLiteral("kytap0003");
const QString kSchema = QString::fromLatin1(kOwnedTapSchema);

// Waits short enough for a test, long enough for a loaded machine.
OpenVpnProtocol::Waits testWaits()
{
    OpenVpnProtocol::Waits waits;
    waits.adapterMs = 5000;
    waits.processExitMs = 2000;
    waits.processStopMs = 5000;
    waits.serviceReplyMs = 5000;
    // No pause when a protocol is destroyed, since these tests destroy one in nearly each case.
    // The default of 200 ms is checked separately in destructionUndoesWhatIsHeld().
    waits.destructionPauseMs = 0;
    return waits;
}

// The flags are taken as QVariant so that a row can send a wrong type, such as the number 1 or the
// text "true". An invalid QVariant for prepareSucceeded leaves that key out of the reply.
QVariantMap adapterReply(const QVariant &hasOwner, const QVariant &ready, const QString &leaseId, const QString &guid,
                         const QVariant &prepareSucceeded = true)
{
    // An answer with the adapter's GUID names its link too.
    QVariantMap reply { { "schema", kSchema }, { "hasOwner", hasOwner }, { "ready", ready },
                        { "leaseId", leaseId }, { "guid", guid }, { "link", guid.isEmpty() ? QString() : kLink } };
    if (prepareSucceeded.isValid())
        reply.insert("prepareSucceeded", prepareSucceeded);
    return reply;
}

QVariantMap readyReply()
{
    return adapterReply(true, true, kLease, kGuid);
}

QString pem(const QString &label)
{
    // The body is the same for each label, so the blocks of a profile differ in their BEGIN and
    // END lines alone.
    return QStringLiteral("-----BEGIN %1-----\nQUJDREVGR0hJSktMTU5PUA==\n-----END %1-----\n").arg(label);
}

// The one profile shape the client runs as it is.
QString strictProfile()
{
    // Other helpers look for exact pieces of this text: the remote line, "proto udp" and the DNS
    // option. A replacement whose text is not found changes nothing and raises no error, so an
    // edit here has to be followed there.
    return QStringLiteral("client\ndev tun\nproto udp\nremote 10.1.2.3 1194 udp\nnobind\npersist-key\npersist-tun\n"
                          "remote-cert-tls server\nverify-x509-name vpn-server.example name\ntls-version-min 1.2\n"
                          "auth SHA256\ndata-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
                          "redirect-gateway def1\ndhcp-option DNS 192.168.7.53\nverb 0\n<ca>\n")
        + pem("CERTIFICATE") + "</ca>\n<cert>\n" + pem("CERTIFICATE") + "</cert>\n<key>\n" + pem("PRIVATE KEY")
        + "</key>\n<tls-crypt>\n" + pem("OpenVPN Static key V1") + "</tls-crypt>\n";
}

// The profile is nested under openvpn_config_data. The host name is the address of the strict
// profile's remote line.
QJsonObject configurationWithProfile(const QString &profile)
{
    return { { "hostName", "10.1.2.3" },
             { "openvpn_config_data", QJsonObject { { "config", profile } } } };
}

// The protocol with what the launch would hold in the service put in by hand.
class HeldOpenVpnProtocol : public OpenVpnProtocol
{
public:
    // The short waits and the test's own record folder are set in the constructor, so they are in
    // force before the first call that could wait or write a record. The using declarations below
    // open members of the base class to the tests.
    HeldOpenVpnProtocol(const QString &lifecycleFolder, const QJsonObject &configuration = {})
        : OpenVpnProtocol(configuration)
    {
        setWaits(testWaits());
        setLifecycleFolder(lifecycleFolder);
    }
    using OpenVpnProtocol::adoptPreparedAdapter;
    using OpenVpnProtocol::adoptPrivilegedProcess;
    using OpenVpnProtocol::markFirewallApplied;
    using OpenVpnProtocol::managementServer;
    using OpenVpnProtocol::markIpv6RoutingStopped;
    using OpenVpnProtocol::readByteCountLine;
    using OpenVpnProtocol::updateRouteGatewayFromLog;
};

QString profileWithDns(const QString &dnsServer)
{
    // Replaces the whole option, so the result differs from the strict profile in the server's
    // address and nothing else.
    return strictProfile().replace(QStringLiteral("dhcp-option DNS 192.168.7.53"),
                                   QStringLiteral("dhcp-option DNS ") + dnsServer);
}

// What the client has written to OpenVPN's side of the management channel
// so far; receive() waits (a hang guard only) until it holds the text.
class ManagementCommands
{
public:
    // Keeps a reference, so the socket has to live at least as long as this object.
    explicit ManagementCommands(QLocalSocket &openVpn) : openVpn(openVpn) {}

    // The text received is kept from call to call, so a command may arrive in several pieces or
    // together with others. It also means that a command seen earlier satisfies a later call for
    // the same text at once.
    bool receive(const QByteArray &expected)
    {
        QDeadlineTimer deadline(5000);
        while (!received.contains(expected) && !deadline.hasExpired()) {
            // Waiting turns the event loop. The protocol lives in this same thread and could not
            // write its commands if the loop stood still.
            QTest::qWait(10);
            received += openVpn.readAll();
        }
        return received.contains(expected);
    }

private:
    QLocalSocket &openVpn;
    QByteArray received;
};

// OpenVPN's side of the management channel: this process, which runs as
// root and which the service names as the OpenVPN it started.
bool connectAsOpenVpn(QLocalSocket &openVpn, const OpenVpnProtocol &protocol)
{
    // The path exists once start() has opened the listener, so this is called after a successful
    // start.
    openVpn.connectToServer(protocol.managementSocketPath());
    return openVpn.waitForConnected(5000);
}

IpcAnswer thisProcess()
{
    // Queued as the answer to the service's "processId" call. The channel admits the process named
    // there, and here that is the test itself, whose socket plays OpenVPN.
    return IpcAnswer::value(qint64(QCoreApplication::applicationPid()));
}

// The system's tables as OpenVPN leaves them once the tunnel is up: the
// physical uplink on index 2 and the owned adapter on index 7 with the
// tunnel address, the profile's DNS server and both half-default routes.
constexpr quint32 kAdapterIndex = 7;
// toIPv4Address() gives the number in the machine's own byte order, while the table's entries hold
// it in network order.
quint32 networkOrder(const char *address)
{
    return qToBigEndian(QHostAddress(QString::fromLatin1(address)).toIPv4Address());
}
void fillTunnelTables(InMemoryRouteTable &table)
{
    table.addInterface({ 2, "eth0", iftype::kEthernet, true, true }, { 2, 0, true });
    // The uplink's default route, with prefix length 0. It stays in the table beside the tunnel's
    // routes, as it does on a real system.
    table.addRoute({ 0, 0, true, networkOrder("192.168.1.1"), 2, 0 });
    table.addInterface({ kAdapterIndex, kLink, iftype::kTunnel, false, true },
                       { kAdapterIndex, 0, true });
    // These values have to agree with the other constants: the address and its prefix of 24 with
    // the lines in kConnected and kPushed, and the DNS server with the one in strictProfile(). If
    // one differed, the tunnel could not be proved ready.
    table.setIpv4Addresses(kAdapterIndex, { { QHostAddress(QStringLiteral("10.8.0.6")), 24 } });
    table.setDnsServers(kAdapterIndex, { QHostAddress(QStringLiteral("192.168.7.53")) });
    table.addRoute({ networkOrder("0.0.0.0"), 1, true, networkOrder("10.8.0.1"), kAdapterIndex, 0 });
    table.addRoute({ networkOrder("128.0.0.0"), 1, true, networkOrder("10.8.0.1"), kAdapterIndex, 0 });
}

// The tunnel address matches the one in kPushed, and the server is the one named by the strict
// profile's remote line.
const QString kConnected = QStringLiteral(">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.6,10.1.2.3,1194,,\r\n");
// The text ends with a quote, a carriage return and a newline. The test of the silent server cuts
// off exactly these three characters to add more options.
const QString kPushed = QStringLiteral(">LOG:1700000000,,PUSH: Received control message: 'PUSH_REPLY,"
                                       "redirect-gateway def1,route-gateway 10.8.0.1,topology subnet,"
                                       "ifconfig 10.8.0.6 255.255.255.0'\r\n");

// Reads one JSON object per line. A file that cannot be opened gives an empty list, and the empty
// piece after the last newline is skipped. A damaged line would become an empty object and show up
// as an empty name in events().
QList<QJsonObject> lifecycleRecords(const QString &path)
{
    QList<QJsonObject> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            records << QJsonDocument::fromJson(line).object();
    }
    return records;
}

QStringList events(const QList<QJsonObject> &records)
{
    QStringList names;
    for (const QJsonObject &record : records)
        names << record.value("event").toString();
    return names;
}

} // namespace

// Preparing the owned adapter, the confirmed teardown and the lifecycle
// record, against the recording service over the real local sockets.
class TestOpenVpnProtocol : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Replaced before each test function and each data row, so a record file begins empty for
    // every one of them.
    std::unique_ptr<QTemporaryDir> m_appData;
    // Null until absentServiceRefusesWithinTheWaits() creates it, which is why init() checks it
    // first.
    std::unique_ptr<RecordingIpcService> m_service;

    QString lifecycleFolder() const { return m_appData->path(); }
    QTemporaryDir m_hostsFolder;
    // Set once the mounts are in place. They stay for the rest of the run, so a second call must
    // not mount again.
    bool m_ownHostsFile = false;

    // Names of the test's own: its hosts, resolver, sorting and name-source
    // files on those of /etc, in a mount namespace of this thread's own
    // (where the protocol resolves), for the rest of the run.
    QString useOwnHostsFile()
    {
        if (m_ownHostsFile)
            return {};
        // Creating a mount namespace and binding files in it are refused to an ordinary user, so
        // the reason is returned and the caller reports the fixture as unavailable.
        if (::geteuid() != 0)
            return QStringLiteral("a mount namespace of the test's own needs root");
        // dual.kytest has one IPv6 and two IPv4 addresses, v6only.kytest has no IPv4 address at
        // all, and absent.kytest is left out on purpose so that its lookup fails.
        const QByteArray hosts = "127.0.0.1 localhost\n::1 localhost\n"
                                 "2001:db8::5 dual.kytest\n203.0.113.5 dual.kytest\n203.0.113.6 dual.kytest\n"
                                 "2001:db8::7 v6only.kytest\n198.51.100.9 second.kytest\n";
        const QByteArray resolvers = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
        // IPv6 before IPv4, as a dual-stack uplink sorts them.
        const QByteArray sorting = "label ::/0 1\nprecedence ::/0 40\nprecedence ::ffff:0:0/96 10\n";
        // Names from the hosts file alone: no resolver is asked at all.
        QFile systemSwitch(QStringLiteral("/etc/nsswitch.conf"));
        if (!systemSwitch.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read /etc/nsswitch.conf");
        QByteArray sources;
        // The system's other name sources are copied as they are. Just the line for host names is
        // replaced, so users and groups are looked up as before.
        for (const QByteArray &line : systemSwitch.readAll().split('\n'))
            sources += (line.startsWith("hosts:") ? QByteArray("hosts: files") : line) + '\n';
        for (const auto &[name, content] : { std::pair { "hosts", hosts }, std::pair { "resolv.conf", resolvers },
                                             std::pair { "gai.conf", sorting }, std::pair { "nsswitch.conf", sources } }) {
            // The files have to exist before the mounts, because a bind mount needs its source.
            QFile file(m_hostsFolder.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                return QStringLiteral("cannot write %1").arg(file.fileName());
        }
        // The order matters. The thread first gets a namespace of its own, and the mounts in it
        // are made private, so that the bind mounts that follow do not spread to the rest of the
        // system. The chain stops at the first call that fails.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(m_hostsFolder.filePath("hosts")).constData(), "/etc/hosts", nullptr, MS_BIND,
                       nullptr) != 0
            || ::mount(QFile::encodeName(m_hostsFolder.filePath("resolv.conf")).constData(), "/etc/resolv.conf",
                       nullptr, MS_BIND, nullptr) != 0
            || ::mount(QFile::encodeName(m_hostsFolder.filePath("gai.conf")).constData(), "/etc/gai.conf", nullptr,
                       MS_BIND, nullptr) != 0
            || ::mount(QFile::encodeName(m_hostsFolder.filePath("nsswitch.conf")).constData(), "/etc/nsswitch.conf",
                       nullptr, MS_BIND, nullptr) != 0)
            return QStringLiteral("no mount namespace with a hosts file of the test's own");
        // Reached when the whole chain has succeeded. After a failure the flag stays false and the
        // caller gets a reason instead.
        m_ownHostsFile = true;
        return {};
    }
    QString lifecyclePath() const { return m_appData->filePath(OpenVpnProtocol::lifecycleFileName()); }
    // Every call the service received, once the last of them has come.
    QStringList calls() { return serviceCalls(*m_service); }
    // A prepare the service answers with a ready adapter under kLease.
    ErrorCode prepareReady(OpenVpnProtocol &protocol)
    {
        // The answer is queued first because prepare() does not return before it has the service's
        // reply or its wait has run out.
        m_service->queueAnswer("prepareOwnedOpenVpnAdapter", IpcAnswer::value(readyReply()));
        return protocol.prepare();
    }

private slots:
    void initTestCase()
    {
        // Signal spies and queued calls carry these enumerations as metatypes, so they are
        // registered before the first test uses them.
        qRegisterMetaType<Vpn::ConnectionState>();
        qRegisterMetaType<ErrorCode>();
        QVERIFY(m_tmp.isValid());
        // Points temporary files at the test's own folder. init() creates its folders after this,
        // so they land there too and go with it.
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        IpcClient::setWaits({ 1000, 3000, 3000 });
    }

    void init()
    {
        // Runs before each data row as well, not just once per function. Clearing the calls keeps
        // what an earlier protocol sent while being destroyed out of the next comparison.
        m_appData = std::make_unique<QTemporaryDir>();
        if (m_service)
            m_service->clearCalls();
    }
    void cleanupTestCase() { m_service.reset(); }

    // First, while no service listens yet.
    void absentServiceRefusesWithinTheWaits()
    {
        // With no service to answer, the waits run their full length, so they are shortened here
        // and put back before the service is created.
        IpcClient::setWaits({ 300, 300, 300 });
        WorkerThread worker;
        ErrorCode prepared = ErrorCode::NoError;
        bool pending = false;
        Vpn::ConnectionState state = Vpn::Unknown;
        // The results are copied out and compared afterwards, because a failing QCOMPARE returns
        // from the function it stands in, and inside the lambda that would leave the lambda alone.
        QVERIFY(worker.run([&] {
            HeldOpenVpnProtocol protocol(lifecycleFolder());
            QSignalSpy errors(&protocol, &VpnProtocol::protocolError);
            prepared = protocol.prepare();
            protocol.stop();
            pending = protocol.isTeardownPending();
            state = protocol.connectionState();
        }));
        QCOMPARE(prepared, ErrorCode::CorvelServiceConnectionFailed);
        // The owner was never learnt: the teardown cannot be confirmed.
        QVERIFY(pending);
        QCOMPARE(state, Vpn::Disconnecting);
        // Two unconfirmed cleanups: one from stop(), the other from the destructor, since the
        // protocol is destroyed at the end of the lambda.
        QCOMPARE(events(lifecycleRecords(lifecyclePath())),
                 QStringList({ "prepare-begin", "prepare-complete", "cleanup-unconfirmed", "cleanup-unconfirmed" }));

        IpcClient::setWaits({ 1000, 3000, 3000 });
        // The functions after this one use the service without checking that it exists, so it is
        // created and made to listen here.
        m_service = std::make_unique<RecordingIpcService>();
        QVERIFY(m_service->listen());
    }

    // The replies fall into three groups. A complete one prepares the adapter. A consistent one
    // that reports no ready adapter gives the adapter error, and its lease is kept for release. A
    // malformed or contradictory one gives the service error and leaves the owner unknown.
    void prepareReadsTheReply_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<ErrorCode>("result");
        QTest::addColumn<QString>("leaseId");
        QTest::addColumn<QStringList>("stopCalls");

        const QStringList released { "releaseOwnedOpenVpnAdapterLease " + kLease, "flushDns" };
        // When the owner is unknown, the cleanup has to ask for the lease first, since it cannot
        // release one it does not know.
        const QStringList askedThenReleased = QStringList { "ownedOpenVpnAdapterState" } + released;
        QTest::newRow("ready") << readyReply() << ErrorCode::NoError << kLease << released;
        QTest::newRow("no prepareSucceeded") << adapterReply(true, true, kLease, kGuid, QVariant())
                                             << ErrorCode::OpenVpnTapAdapterError << kLease << released;
        QTest::newRow("prepareSucceeded false") << adapterReply(true, true, kLease, kGuid, false)
                                                << ErrorCode::OpenVpnTapAdapterError << kLease << released;
        // The flag has to be a real boolean. Text that reads "true" counts as not succeeded, but
        // the rest of the reply is still believed and the lease is kept.
        QTest::newRow("prepareSucceeded as text") << adapterReply(true, true, kLease, kGuid, "true")
                                                  << ErrorCode::OpenVpnTapAdapterError << kLease << released;
        QTest::newRow("owned, not ready") << adapterReply(true, false, kLease, QString())
                                          << ErrorCode::OpenVpnTapAdapterError << kLease << released;
        // A consistent answer that nobody owns the adapter leaves nothing to undo, so the stop
        // sends no call, not even the one for DNS.
        QTest::newRow("no owner") << adapterReply(false, false, QString(), QString())
                                  << ErrorCode::OpenVpnTapAdapterError << QString() << QStringList();
        QTest::newRow("upper-case lease") << adapterReply(true, true, kLease.toUpper(), kGuid)
                                          << ErrorCode::CorvelServiceConnectionFailed << QString() << askedThenReleased;
        QTest::newRow("lease of 31 digits") << adapterReply(true, true, kLease.left(31), kGuid)
                                            << ErrorCode::CorvelServiceConnectionFailed << QString()
                                            << askedThenReleased;
        // Ready and without a GUID contradict each other, so the whole reply is refused. The lease
        // in it is not taken over, although it is well formed.
        QTest::newRow("ready without GUID") << adapterReply(true, true, kLease, QString())
                                            << ErrorCode::CorvelServiceConnectionFailed << QString()
                                            << askedThenReleased;
        QTest::newRow("hasOwner as a number") << adapterReply(1, true, kLease, kGuid)
                                              << ErrorCode::CorvelServiceConnectionFailed << QString()
                                              << askedThenReleased;
        // The opposite contradiction: nobody owns the adapter, yet a lease is named. The owner has
        // to be asked for again.
        QTest::newRow("no owner with a lease") << adapterReply(false, false, kLease, QString())
                                               << ErrorCode::CorvelServiceConnectionFailed << QString()
                                               << askedThenReleased;
        QTest::newRow("empty reply") << QVariantMap() << ErrorCode::CorvelServiceConnectionFailed << QString()
                                     << askedThenReleased;
    }
    void prepareReadsTheReply()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(ErrorCode, result);
        QFETCH(QString, leaseId);
        QFETCH(QStringList, stopCalls);

        HeldOpenVpnProtocol protocol(lifecycleFolder());
        m_service->queueAnswer("prepareOwnedOpenVpnAdapter", IpcAnswer::value(reply));
        QCOMPARE(protocol.prepare(), result);
        QCOMPARE(calls(), QStringList { "prepareOwnedOpenVpnAdapter" });
        QCOMPARE(protocol.connectionState(), Vpn::Preparing);
        QCOMPARE(protocol.leaseId(), leaseId);
        // The error code tells the groups apart: the service error stands for a reply that could
        // not be believed, and then the ownership counts as unknown.
        const bool valid = result != ErrorCode::CorvelServiceConnectionFailed;
        QCOMPARE(protocol.isOwnershipUnknown(), !valid);
        // The link is expected as the reply gave it. For the adapter that is owned but not ready
        // the reply's link is empty, since adapterReply() names one just when there is a GUID.
        QCOMPARE(protocol.adapterLink(), valid && !leaseId.isEmpty() ? reply.value("link").toString() : QString());
        QCOMPARE(protocol.isAdapterPrepared(), result == ErrorCode::NoError);

        // The cleanup learns the owner when it has to, then gives the lease back.
        m_service->clearCalls();
        // Queued for the rows that ask, and for those alone, so that no unused answer is left for
        // a later test. The adapter is reported as not ready, which does not matter: the lease is
        // what the release needs.
        if (stopCalls.contains("ownedOpenVpnAdapterState"))
            m_service->queueAnswer("ownedOpenVpnAdapterState", IpcAnswer::value(adapterReply(true, false, kLease, {})));
        protocol.stop();
        QCOMPARE(calls(), stopCalls);
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
        // A confirmed release also makes the protocol forget the lease, so a later stop would not
        // release it twice.
        QCOMPARE(protocol.leaseId(), QString());
    }

    void stopDuringThePrepareWaitCancelsIt()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        QSignalSpy stateSpy(&protocol, &VpnProtocol::connectionStateChanged);
        // This answer is held back until release() is called, which keeps prepare() waiting while
        // the stop arrives.
        m_service->queueAnswer("prepareOwnedOpenVpnAdapter", IpcAnswer { readyReply(), 0, true });
        Vpn::ConnectionState stateAfterStop = Vpn::Unknown;
        bool pendingAfterStop = false;
        // The observer queues the stop instead of calling it directly, so it runs from the event
        // loop that prepare() turns while it waits. The variables it fills are local, so the
        // observer is removed as soon as prepare() has returned.
        m_service->setCallObserver([&](const RecordedIpcCall &call) {
            if (call.name() != "prepareOwnedOpenVpnAdapter")
                return;
            QMetaObject::invokeMethod(&protocol, [&] {
                protocol.stop();
                stateAfterStop = protocol.connectionState();
                pendingAfterStop = protocol.isTeardownPending();
                m_service->release();
            }, Qt::QueuedConnection);
        });

        // The reply that finally comes is a ready one, yet prepare() has to fail because the
        // attempt was cancelled in the meantime.
        QCOMPARE(protocol.prepare(), ErrorCode::CorvelServiceConnectionFailed);
        m_service->setCallObserver({});
        QCOMPARE(stateAfterStop, Vpn::Disconnecting);
        QVERIFY(pendingAfterStop);
        QVERIFY(protocol.isTeardownPending());
        // The early stop sends nothing. What has to be given back is not known before the reply
        // has been read, so the teardown stays pending until then.
        QCOMPARE(calls(), QStringList { "prepareOwnedOpenVpnAdapter" });

        // The full stop follows on the next turn of the event loop.
        QTRY_COMPARE(protocol.connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol.isTeardownPending());
        // The lease came with the late reply and is released, although prepare() itself reported a
        // failure.
        QCOMPARE(calls(), QStringList({ "prepareOwnedOpenVpnAdapter", "releaseOwnedOpenVpnAdapterLease " + kLease,
                                        "flushDns" }));
        // Two stops ran, the early one and the full one, but Disconnecting is signalled once.
        QCOMPARE(signalledStates(stateSpy), QList<int>({ Vpn::Preparing, Vpn::Disconnecting, Vpn::Disconnected }));

        const QList<QJsonObject> records = lifecycleRecords(lifecyclePath());
        QCOMPARE(events(records), QStringList({ "prepare-begin", "cancel-during-prepare", "prepare-complete",
                                                "cleanup-confirmed" }));
        // Record 1 is "cancel-during-prepare". It was written while prepare() was still waiting,
        // so the preparing flag is still set.
        QCOMPARE(records.at(1).value("cancelled").toBool(), true);
        QCOMPARE(records.at(1).value("shutdownPending").toBool(), true);
        QCOMPARE(records.at(1).value("preparing").toBool(), true);
    }

    void prepareWhileATeardownIsPendingSendsNothing()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        // The service refuses the release once. The lease then stays held and the teardown
        // pending.
        m_service->queueAnswer("releaseOwnedOpenVpnAdapterLease", IpcAnswer::value(false));
        QSignalSpy errors(&protocol, &VpnProtocol::protocolError);
        protocol.stop();
        QVERIFY(protocol.isTeardownPending());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::CorvelServiceConnectionFailed);
        // The base keeps a pending teardown out of Disconnected.
        protocol.setConnectionState(Vpn::Disconnected);
        QCOMPARE(protocol.connectionState(), Vpn::Disconnecting);

        m_service->clearCalls();
        // Neither prepare() nor start() may begin while something of the old attempt is still
        // held, and both refuse without a call to the service.
        QCOMPARE(protocol.prepare(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(protocol.start(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(calls(), QStringList());

        // No refusal is queued any more, so the same release is sent again and this time
        // confirmed.
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(calls(), QStringList({ "releaseOwnedOpenVpnAdapterLease " + kLease, "flushDns" }));
    }

    void unansweredProcessStopHoldsTheNextPrepare()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        // A process object from the service, handed over by hand. It puts the protocol in the
        // position of one with a launched OpenVPN, without going through start().
        const QSharedPointer<IpcProcessInterfaceReplica> process = IpcClient::CreatePrivilegedProcess();
        QVERIFY(process);
        protocol.adoptPrivilegedProcess(process, true);
        OpenVpnProtocol::Waits waits = testWaits();
        // This test waits out the whole limit for stopping the process, so the limit is shortened
        // from 5000 ms.
        waits.processStopMs = 300;
        protocol.setWaits(waits);
        m_service->clearCalls();

        QSignalSpy errors(&protocol, &VpnProtocol::protocolError);
        // The service receives the call but does not answer it within the wait. Whether the
        // process has ended is then unknown, which counts as not ended.
        m_service->queueAnswer("stopAndConfirm", IpcAnswer::none());
        protocol.stop();
        m_service->release();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::CorvelServiceConnectionFailed);
        QVERIFY(protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnecting);
        QCOMPARE(events(lifecycleRecords(lifecyclePath())), QStringList { "cleanup-unconfirmed" });

        m_service->clearCalls();
        QCOMPARE(protocol.prepare(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(calls(), QStringList());

        // A later stop that is confirmed lifts the hold.
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
        // The process stop is repeated, and it is the whole teardown here: no adapter, firewall or
        // IPv6 block was held, so no further call follows.
        QCOMPARE(calls(), QStringList { "stopAndConfirm" });
        m_service->clearCalls();
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        QCOMPARE(calls(), QStringList { "prepareOwnedOpenVpnAdapter" });
    }

    void runningOpenVpnIsAskedToExitThenEndedByTheService()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        const QString socketPath = m_tmp.filePath(QStringLiteral("openvpn-asked-to-exit"));
        // The listener is opened directly, because start() does not run in this test. The socket
        // then connects as OpenVPN would, and the test's own process is admitted.
        QVERIFY(protocol.managementServer().start(socketPath));
        QLocalSocket openVpn;
        openVpn.connectToServer(socketPath);
        QVERIFY(openVpn.waitForConnected(5000));
        protocol.managementServer().admitOnly(QCoreApplication::applicationPid());
        QTRY_VERIFY(protocol.managementServer().isConnected());
        const QSharedPointer<IpcProcessInterfaceReplica> process = IpcClient::CreatePrivilegedProcess();
        QVERIFY(process);
        protocol.adoptPrivilegedProcess(process, true);
        protocol.markIpv6RoutingStopped();
        m_service->clearCalls();

        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        // OpenVPN first gets 1500 ms to leave by itself, then the service ends and confirms it,
        // and the network is restored after that. No lease was held, so no release is sent.
        QCOMPARE(calls(), QStringList({ "waitForFinished 1500", "stopAndConfirm", "flushDns", "StartRoutingIpv6" }));
        // "signal SIGTERM" has 14 characters, and the newline makes 15. Nothing else may have been
        // written to the channel.
        QTRY_COMPARE(openVpn.bytesAvailable(), qint64(15));
        QCOMPARE(openVpn.readAll(), QByteArray("signal SIGTERM\n"));
        // The channel is gone with the process.
        QTRY_COMPARE(openVpn.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!protocol.managementServer().isConnected());
    }

    // The kill switch is the last thing to go, so traffic stays blocked until routes, DNS and IPv6
    // have been put back. Saved routes are cleared when the firewall was applied, and not for the
    // IPv6 block alone.
    void releaseOrder_data()
    {
        QTest::addColumn<bool>("firewall");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("IPv6 block only") << false << true << QStringList { "flushDns", "StartRoutingIpv6" };
        QTest::newRow("firewall only") << true << false
                                       << QStringList { "clearSavedRoutes", "flushDns", "disableKillSwitch" };
        QTest::newRow("both") << true << true
                              << QStringList { "clearSavedRoutes", "flushDns", "StartRoutingIpv6", "disableKillSwitch" };
    }
    void releaseOrder()
    {
        QFETCH(bool, firewall);
        QFETCH(bool, ipv6);
        QFETCH(QStringList, sent);
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        if (firewall)
            protocol.markFirewallApplied();
        if (ipv6)
            protocol.markIpv6RoutingStopped();
        protocol.stop();
        QCOMPARE(calls(), sent);
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);

        // Nothing is held any more: the second stop sends nothing and confirms again.
        m_service->clearCalls();
        // Each confirmed step has dropped its mark, so stopping twice is harmless: no call is
        // sent, and the cleanup is recorded as confirmed again.
        protocol.stop();
        QCOMPARE(calls(), QStringList());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
        QCOMPARE(events(lifecycleRecords(lifecyclePath())), QStringList({ "cleanup-confirmed", "cleanup-confirmed" }));
    }

    void failedStepIsRetriedFromTheFirstOpenStep()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        protocol.markFirewallApplied();
        protocol.markIpv6RoutingStopped();
        // The last step of the teardown is refused once, after the three before it have succeeded.
        m_service->queueAnswer("disableKillSwitch", IpcAnswer::value(false));
        protocol.stop();
        QVERIFY(protocol.isTeardownPending());
        QCOMPARE(calls(), QStringList({ "clearSavedRoutes", "flushDns", "StartRoutingIpv6", "disableKillSwitch" }));

        // IPv6 routing came back already; the kill switch is still held.
        m_service->clearCalls();
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        // Clearing routes and flushing DNS are repeated as long as the firewall is held.
        // StartRoutingIpv6 is missing because it was confirmed the first time and its mark is
        // gone.
        QCOMPARE(calls(), QStringList({ "clearSavedRoutes", "flushDns", "disableKillSwitch" }));
    }

    void unansweredServiceStepIsUnconfirmed()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        OpenVpnProtocol::Waits waits = testWaits();
        // The missing answer is waited out in full, so the limit is shortened from 5000 ms.
        waits.serviceReplyMs = 300;
        protocol.setWaits(waits);
        protocol.markIpv6RoutingStopped();
        m_service->queueAnswer("flushDns", IpcAnswer::none());
        protocol.stop();
        // By now stop() has given up waiting, so an answer that comes this late no longer confirms
        // the teardown.
        m_service->release();
        QVERIFY(protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnecting);
    }

    void generationGrowsAtEveryCleanupAndCancel()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError); // cleanup first: 1
        protocol.stop();                                  // cleanup: 2
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError); // cleanup first: 3
        protocol.stop();                                  // 4
        QCOMPARE(protocol.generation(), quint64(4));

        const QList<QJsonObject> records = lifecycleRecords(lifecyclePath());
        QCOMPARE(events(records), QStringList({ "prepare-begin", "prepare-complete", "cleanup-confirmed",
                                                "prepare-begin", "prepare-complete", "cleanup-confirmed" }));
        QList<int> generations;
        for (const QJsonObject &record : records)
            generations << record.value("generation").toInt();
        // Traced through the calls: the first prepare() cleans up and its two records carry 1, the
        // stop carries 2, the next prepare() 3 twice, and the last stop 4. A record can thus be
        // matched to its attempt.
        QCOMPARE(generations, QList<int>({ 1, 1, 2, 3, 3, 4 }));
        // From the start of a prepare until its reply has been read the owner counts as unknown.
        // The next record shows that the reply settled it.
        QCOMPARE(records.at(0).value("ownershipUnknown").toBool(), true);
        QCOMPARE(records.at(1).value("ownedAdapter").toBool(), true);
        QCOMPARE(records.at(1).value("ownershipUnknown").toBool(), false);
    }

    void lifecycleLinesAreWhatJqReads()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        protocol.stop();

        const QString jq = QStandardPaths::findExecutable("jq");
        if (jq.isEmpty())
            KY_FIXTURE_UNAVAILABLE("jq is not installed");
        ky::test::TestProcess process;
        // jq is asked for compact output with sorted keys. If its output equals the file byte for
        // byte, the file was already written in that form.
        process.start(jq, { "-c", "-S", ".", lifecyclePath() });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QFile file(lifecyclePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // Compact, keys in order, one object per line.
        QCOMPARE(process.readAllStandardOutput(), written);

        // QJsonObject returns its keys in sorted order, so this list is sorted too. Comparing
        // whole lists also catches a key that was added.
        const QStringList keys { "cancelled", "event", "generation", "observedAtUtc", "ownedAdapter",
                                 "ownershipUnknown", "preparing", "processStartIssued", "schema", "shutdownPending" };
        // UTC with exactly three digits of milliseconds and a closing Z.
        const QRegularExpression utc("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
        for (const QJsonObject &record : lifecycleRecords(lifecyclePath())) {
            QCOMPARE(record.keys(), keys);
            QCOMPARE(record.value("schema").toString(), QString::fromLatin1(OpenVpnProtocol::kLifecycleSchema));
            QVERIFY(utc.match(record.value("observedAtUtc").toString()).hasMatch());
            QVERIFY(record.value("generation").isDouble());
            for (const char *flag : { "cancelled", "ownedAdapter", "ownershipUnknown", "preparing",
                                      "processStartIssued", "shutdownPending" })
                QVERIFY(record.value(flag).isBool());
        }
    }

    void lifecycleFileStartsOverPastItsLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("lines");
        // The size is looked at before the new line is added. A file exactly at the limit is kept
        // and ends with three lines: the first event, the padding and the new event. One byte more
        // and the file starts over with the new event alone.
        QTest::newRow("at the limit") << LifecycleLog::kSizeLimit << 3;
        QTest::newRow("one byte past") << LifecycleLog::kSizeLimit + 1 << 1;
    }
    void lifecycleFileStartsOverPastItsLimit()
    {
        QFETCH(qint64, size);
        QFETCH(int, lines);
        // None of these folders exists yet, so the first append has to create the whole path.
        const LifecycleLog log(lifecycleFolder() + "/made/on/first/write", OpenVpnProtocol::lifecycleFileName());
        log.append({ { "event", "first" } });
        QFile file(log.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        // Fills the file to exactly the wanted size. The first line takes 18 bytes, so size - 19
        // blanks and one newline follow, and the padding counts as one line.
        file.write(QByteArray(size - file.size() - 1, ' ') + '\n');
        file.close();

        log.append({ { "event", "next" } });
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> written = file.readAll().split('\n');
        // The text ends with a newline, so the split leaves one empty piece at the end, which is
        // not counted.
        QCOMPARE(written.size() - 1, lines);
        QCOMPARE(written.at(lines - 1), QByteArray(R"({"event":"next"})"));
    }

    void unwritableLifecycleFolderLosesTheEventQuietly()
    {
        // An ordinary file where the folder should be: no folder can be made there and no record
        // written, whatever rights the test runs with.
        QFile blocker(m_appData->filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        HeldOpenVpnProtocol protocol(blocker.fileName());
        protocol.markIpv6RoutingStopped();
        protocol.stop();
        // The lost record has no influence on the teardown, which is confirmed as usual.
        QVERIFY(!protocol.isTeardownPending());
    }

    void profileFileIsTheOwnersAndGoesWithTheProtocol_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("dnsServer");
        QTest::newRow("strict profile") << strictProfile() << "192.168.7.53";
        QTest::newRow("TCP profile") << strictProfile().replace("proto udp", "proto tcp") << "192.168.7.53";
        // The DNS server is expected empty because the profile is not accepted, yet the file is
        // written with the profile unchanged. The refusal itself comes at start().
        QTest::newRow("refused profile is still written")
            << strictProfile().replace("proto udp", "proto tcp-server") << "";
    }
    void profileFileIsTheOwnersAndGoesWithTheProtocol()
    {
        QFETCH(QString, profile);
        QFETCH(QString, dnsServer);
        QString path;
        {
            // The inner block ends the protocol's life, so that the check after it sees whether
            // the file went with it.
            HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(profile));
            path = protocol.configFilePath();
            QVERIFY(!path.isEmpty());
            QCOMPARE(protocol.profileDnsServer(), dnsServer);
            QFile file(path);
            // Qt reports the rights of the current user in bits of their own beside those of the
            // owner. These are masked out, so that what remains has to be read and write for the
            // owner and nothing for group or others.
            QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()), profile);
        }
        QVERIFY(!QFile::exists(path));
        // Constructing and destroying a protocol that holds nothing must not send a call to the
        // service.
        QCOMPARE(calls(), QStringList());
    }

    void emptyConfigurationWritesNoFile()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        QCOMPARE(protocol.configFilePath(), QString());
    }

    void destructionUndoesWhatIsHeld()
    {
        // Checked on a fresh Waits, because the protocols of this file run with the pause set to
        // 0.
        QCOMPARE(OpenVpnProtocol::Waits().destructionPauseMs, 200);
        {
            HeldOpenVpnProtocol protocol(lifecycleFolder());
            protocol.markIpv6RoutingStopped();
        }
        // The destructor sends the same calls in the same order as stop() and records the cleanup
        // as well.
        QCOMPARE(calls(), QStringList({ "flushDns", "StartRoutingIpv6" }));
        QCOMPARE(events(lifecycleRecords(lifecyclePath())), QStringList { "cleanup-confirmed" });
    }

    // The launch as the service sees it: the server allowed through the
    // kill switch, a process for program 1 and exactly the 15 arguments with
    // the management socket in the user's runtime folder, then the question
    // which process OpenVPN is.
    void startLaunchesOpenVpn()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        m_service->clearCalls();

        QCOMPARE(protocol.start(), ErrorCode::NoError);
        QCOMPARE(protocol.connectionState(), Vpn::Connecting);
        const QString socketPath = protocol.managementSocketPath();
        // The socket lies in a folder of its own beneath the user's runtime folder and not in the
        // temporary folder.
        QCOMPARE(QFileInfo(socketPath).path(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/kestrelyard");
        QVERIFY(QFileInfo(socketPath).exists());
        const QStringList arguments = OpenVpnProtocol::launchArguments(protocol.configFilePath(), socketPath, kLink);
        // Spelled out in full, so that a change in launchArguments() has to be made here as well.
        // The list has 15 entries, and the adapter's link appears as the device.
        QCOMPARE(arguments, QStringList({ "--config", protocol.configFilePath(), "--management", socketPath, "unix",
                                          "--management-client", "--dev", kLink,
                                          "--dev-type", "tun", "--disable-dco", "--verb", "3",
                                          "--route-delay", "0" }));
        // Retried because the question for the process number comes after start() has returned.
        // The server's address is let through before a process is even created, as OpenVPN could
        // not reach it otherwise.
        QTRY_COMPARE(calls(), QStringList({ "addKillSwitchAllowedRange 10.1.2.3", "createPrivilegedProcess",
                                            "setProgram 1", "setArguments " + arguments.join(','), "start",
                                            "processId" }));
        // The two records of prepare() come first and are skipped.
        QCOMPARE(events(lifecycleRecords(lifecyclePath())).mid(2), QStringList({ "start-begin", "process-start-issued" }));

        m_service->clearCalls();
        protocol.stop();
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol.isTeardownPending());
        // Nobody connected to the channel, so there is no one to ask to exit. That is why no
        // "waitForFinished" comes before the stop, unlike with a connected OpenVPN.
        QCOMPARE(calls(), QStringList({ "stopAndConfirm", "releaseOwnedOpenVpnAdapterLease " + kLease, "flushDns" }));
        // The listener went with the stop.
        QVERIFY(!QFileInfo::exists(socketPath));
    }

    // An attempt that does not come up in time is stopped by the protocol
    // itself: nobody asked for that stop, so it ends in Error with its cause,
    // never in a Disconnected the window would take for no failure.
    void attemptOutOfTimeEndsInError()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        QSignalSpy states(&protocol, &VpnProtocol::connectionStateChanged);
        QSignalSpy timeouts(&protocol, &VpnProtocol::timeoutTimerEvent);
        // The attempt has to run out by itself: no socket connects here, so nothing could bring
        // the tunnel up in the meantime.
        protocol.setTimeoutInterval(1);
        QCOMPARE(protocol.start(), ErrorCode::NoError);

        QTRY_COMPARE(timeouts.count(), 1);
        QTRY_COMPARE(protocol.connectionState(), Vpn::Error);
        QCOMPARE(protocol.lastError(), ErrorCode::OpenVpnUnknownError);
        QVERIFY(!protocol.isTeardownPending());
        QVERIFY(events(lifecycleRecords(lifecyclePath())).contains(QStringLiteral("attempt-timeout")));
        QList<int> seen;
        for (const QList<QVariant> &arguments : std::as_const(states))
            seen << arguments.at(0).toInt();
        // The stop runs through to a confirmed Disconnected, and Error is set after it. The state
        // the protocol rests in is therefore Error, with everything already given back.
        QCOMPARE(seen, QList<int>({ Vpn::Connecting, Vpn::Disconnecting, Vpn::Disconnected, Vpn::Error }));
    }

    // Without a runtime folder that only the user may enter there is no
    // private place for the channel: OpenVPN is not started.
    void noPrivateRuntimeFolderGives501_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<int>("mode");
        QTest::newRow("none") << QString() << 0;
        // Mode 0755 lets other users enter and list the folder, which is enough to refuse it.
        QTest::newRow("others may enter it") << m_tmp.filePath("open-runtime") << 0755;
    }
    void noPrivateRuntimeFolderGives501()
    {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        if (!runtime.isEmpty()) {
            QVERIFY(QDir().mkpath(runtime));
            // Set explicitly because the mode given by mkpath() depends on the process's umask.
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), mode_t(mode)) == 0);
        }
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        // The variable counts for the whole process, and later tests start protocols too. The
        // guard puts it back even when a failed check leaves the function early.
        const auto restore = qScopeGuard([&previous] { qputenv("XDG_RUNTIME_DIR", previous); });
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        LogCapture log;
        QCOMPARE(protocol.start(), ErrorCode::OpenVpnManagementServerError);
        QCOMPARE(protocol.lastError(), ErrorCode::OpenVpnManagementServerError);
        QVERIFY(log.contains(QStringLiteral("No private runtime folder for the OpenVPN management channel")));
        QVERIFY(m_service->calls("createPrivilegedProcess").isEmpty());
        // The refusal comes before anything is created, so the unsuitable folder has to stay
        // empty.
        if (!runtime.isEmpty())
            QVERIFY(!QFileInfo::exists(runtime + "/kestrelyard"));
        // The adapter had been prepared before the refusal, so there is still a lease to give
        // back, and the stop has to end in Disconnected.
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
    }

    // Each row breaks one condition of start(). An empty list of calls means that the refusal came
    // before the service was asked for anything. In the last row the service itself refuses, after
    // one call.
    void startRefuses_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("firewallLeft");
        QTest::addColumn<bool>("profileRemoved");
        QTest::addColumn<bool>("rangeRefused");
        QTest::addColumn<ErrorCode>("result");
        QTest::addColumn<QStringList>("calls");
        const QString good = strictProfile();
        const QStringList none;
        QTest::newRow("no link") << good << QString() << false << false << false
                                 << ErrorCode::OpenVpnTapAdapterError << none;
        // A profile the service would refuse has an error of its own, not the adapter's.
        QTest::newRow("loopback DNS server") << profileWithDns("127.0.0.53") << kLink << false << false << false
                                             << ErrorCode::OpenVpnProfileNotSupported << none;
        QTest::newRow("DNS server 0.0.0.0") << profileWithDns("0.0.0.0") << kLink << false << false << false
                                            << ErrorCode::OpenVpnProfileNotSupported << none;
        QTest::newRow("script directive") << good + "up /bin/sh\n" << kLink << false << false << false
                                          << ErrorCode::OpenVpnProfileNotSupported << none;
        // A firewall that is still applied belongs to an attempt that was not fully undone, so a
        // new one must not start on top of it.
        QTest::newRow("firewall left from an earlier attempt") << good << kLink << true << false << false
                                                               << ErrorCode::OpenVpnTapAdapterError << none;
        QTest::newRow("profile file missing") << good << kLink << false << true << false
                                              << ErrorCode::OpenVpnConfigMissing << none;
        QTest::newRow("allowed range refused") << good << kLink << false << false << true
                                               << ErrorCode::CorvelServiceConnectionFailed
                                               << QStringList { "addKillSwitchAllowedRange 10.1.2.3" };
    }
    void startRefuses()
    {
        QFETCH(QString, profile);
        QFETCH(QString, link);
        QFETCH(bool, firewallLeft);
        QFETCH(bool, profileRemoved);
        QFETCH(bool, rangeRefused);
        QFETCH(ErrorCode, result);
        QFETCH(QStringList, calls);

        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(profile));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        // Puts the lease and link in place without calling the service, so the recorded calls come
        // from start() alone. A row can also leave the link empty this way.
        protocol.adoptPreparedAdapter(kLease, link);
        if (firewallLeft)
            protocol.markFirewallApplied();
        // The constructor has already written the file, so it is removed afterwards to imitate one
        // lost before the start.
        if (profileRemoved)
            QVERIFY(QFile::remove(protocol.configFilePath()));
        if (rangeRefused)
            m_service->queueAnswer("addKillSwitchAllowedRange", IpcAnswer::value(false));

        QCOMPARE(protocol.start(), result);
        // The fetched column has the same name as the function and hides it, hence the explicit
        // this.
        QCOMPARE(this->calls(), calls);
        // Whatever the refusal, the stop that follows is confirmed.
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
        QVERIFY(m_service->calls("createPrivilegedProcess").isEmpty());
    }

    // A server that stops sending is noticed within the keep-alive: once the
    // received total has stood still for 15 s (the server pushed a ping each
    // 10 s), OpenVPN is told to restart at once rather than after the
    // server's own keep-alive, and its reconnect shows as always. A server
    // that pushes no ping proves nothing by its silence.
    void aSilentServerRestartsWithinTheKeepAlive_data()
    {
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<int>("limitMs");
        // Cutting off the quote, the carriage return and the newline lets further options follow
        // inside the same reply, which is then closed again.
        QTest::newRow("ping 10") << kPushed.chopped(3) + QStringLiteral(",ping 10,ping-restart 120'\r\n") << 15000;
        QTest::newRow("no ping") << kPushed << 0;
    }
    void aSilentServerRestartsWithinTheKeepAlive()
    {
        QFETCH(QString, pushed);
        QFETCH(int, limitMs);
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        qint64 now = 0;
        // The silence is measured on this variable. A minute of traffic and the quiet after it are
        // played through without real waiting.
        protocol.setSilenceClock([&now] { return now; });
        InMemoryRouteTable table;
        fillTunnelTables(table);
        protocol.setRouteTable(&table);
        protocol.setSmartUnderlayMode(true);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        // Queued before start(), which leads to the question for the process number. Without this
        // answer the channel would have no reason to admit the test's socket.
        m_service->queueAnswer("processId", thisProcess());
        QCOMPARE(protocol.start(), ErrorCode::NoError);

        QLocalSocket openvpn;
        QVERIFY(connectAsOpenVpn(openvpn, protocol));
        ManagementCommands commands(openvpn);
        openvpn.write(">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info\r\n");
        QVERIFY(commands.receive("state on\nlog on\n"));
        openvpn.write((pushed + kConnected).toUtf8());
        QTRY_COMPARE(protocol.connectionState(), Vpn::Connected);
        QVERIFY(commands.receive("bytecount 1\n"));

        const auto silent = [&] {
            return events(lifecycleRecords(lifecyclePath())).contains(QStringLiteral("server-silent"));
        };
        // Hands a total straight to the reader and not over the socket, so each one is taken at
        // the simulated time at which it is called.
        const auto total = [&](quint64 received) {
            protocol.readByteCountLine(QStringLiteral(">BYTECOUNT:%1,500").arg(received));
        };
        // Pings keep coming: no silence however long it runs.
        for (quint64 received = 1000; now <= 60000; now += 1000, received += 60)
            total(received);
        // The loop above makes 61 calls and moves the clock on after the last one. The total last
        // grew at 60000, to 1000 + 60 * 60 = 4600, which is the value repeated below.
        const qint64 lastHeard = now - 1000;
        for (; now < lastHeard + 60000 && !silent(); now += 1000)
            total(4600);
        if (limitMs == 0) {
            QVERIFY(!silent());
            QCOMPARE(protocol.connectionState(), Vpn::Connected);
        } else {
            // The silence is found at 75000, after which the loop still adds 1000. 76000 - 1000 -
            // 60000 gives the 15000 of the limit.
            QCOMPARE(now - 1000 - lastHeard, qint64(limitMs));
            QVERIFY(commands.receive("signal SIGUSR1\n"));
            // The socket answers as OpenVPN would after the signal. The protocol reports
            // Reconnecting on this line and not merely for having sent the command.
            openvpn.write(">STATE:1700000009,RECONNECTING,SIGUSR1,,,,,\r\n");
            QTRY_COMPARE(protocol.connectionState(), Vpn::Reconnecting);
        }
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
    }

    // The kill switch lets through every IPv4 address of every server the
    // profile names, literal or resolved (A records only, whichever family
    // the resolver answers first); a name without one ends the start with
    // an error of its own before anything is asked of the service. The names
    // come from a hosts file of the test's own, in a mount namespace of its
    // own, and from nowhere else: no lookup leaves the machine.
    void allowanceHoldsEveryIpv4AddressOfEveryServer_data()
    {
        QTest::addColumn<QString>("remotes");
        QTest::addColumn<ErrorCode>("result");
        QTest::addColumn<QStringList>("calls");
        // All the addresses go to the service in one call, joined by commas, so the expected list
        // has a single entry.
        const auto allowed = [](const char *addresses) {
            return QStringList { QStringLiteral("addKillSwitchAllowedRange ") + QLatin1String(addresses) };
        };
        QTest::newRow("literal address") << "remote 10.1.2.3 1194 udp\n" << ErrorCode::NoError
                                         << allowed("10.1.2.3");
        QTest::newRow("name answered AAAA first") << "remote dual.kytest 1194 udp\n" << ErrorCode::NoError
                                                  << allowed("203.0.113.5,203.0.113.6");
        QTest::newRow("two remotes") << "remote dual.kytest 1194 udp\nremote 198.51.100.9 443 tcp\n"
                                     << ErrorCode::NoError << allowed("203.0.113.5,203.0.113.6,198.51.100.9");
        QTest::newRow("two names, one address twice")
            << "remote second.kytest 1194\nremote dual.kytest 1194\nremote 203.0.113.5 1194\n" << ErrorCode::NoError
            << allowed("198.51.100.9,203.0.113.5,203.0.113.6");
        QTest::newRow("connection blocks")
            << "<connection>\nremote second.kytest 1194\n</connection>\n<connection>\nremote dual.kytest 443 tcp\n"
               "</connection>\n"
            << ErrorCode::NoError << allowed("198.51.100.9,203.0.113.5,203.0.113.6");
        QTest::newRow("name with IPv6 only") << "remote v6only.kytest 1194\n" << ErrorCode::ServerCheckFailed
                                             << QStringList();
        // One name without an IPv4 address is enough to refuse the start, even if another server
        // could be reached.
        QTest::newRow("a further name with IPv6 only") << "remote dual.kytest 1194\nremote v6only.kytest 1194\n"
                                                       << ErrorCode::ServerCheckFailed << QStringList();
        QTest::newRow("name that does not resolve") << "remote absent.kytest 1194\n" << ErrorCode::ServerCheckFailed
                                                    << QStringList();
    }
    void allowanceHoldsEveryIpv4AddressOfEveryServer()
    {
        QFETCH(QString, remotes);
        QFETCH(ErrorCode, result);
        QFETCH(QStringList, calls);

        // Has to run before the first lookup, so that the names are found in the test's hosts
        // file.
        const QString failure = useOwnHostsFile();
        if (!failure.isEmpty())
            KY_FIXTURE_UNAVAILABLE(failure);
        // The rows hold what they name: the resolver answers AAAA first
        // (which takes a route for IPv6 on this machine).
        const QList<QHostAddress> dual = QHostInfo::fromName(QStringLiteral("dual.kytest")).addresses();
        // One IPv6 and two IPv4 addresses are expected, with IPv6 first. In another order the rows
        // would still pass but would no longer show that IPv6 answers are skipped.
        if (dual.size() != 3 || dual.first().protocol() != QAbstractSocket::IPv6Protocol)
            KY_FIXTURE_UNAVAILABLE("the resolver does not answer AAAA first here: no IPv6 route?");

        // Connection blocks after every server option at the top.
        const bool blocks = remotes.startsWith(QLatin1String("<connection>"));
        // In the rows with blocks the plain remote line is removed and the blocks are added at the
        // end of the profile. Otherwise the row's lines take its place.
        QString profile = strictProfile().replace(QStringLiteral("remote 10.1.2.3 1194 udp\n"),
                                                  blocks ? QString() : remotes);
        if (blocks)
            profile += remotes;
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(profile));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        m_service->clearCalls();

        QCOMPARE(protocol.start(), result);
        QCOMPARE(protocol.lastError(), result);
        // After the allowance a successful start goes on to launch OpenVPN, so the first call
        // alone is compared. A refused start must have made no call at all, so there the whole
        // list is.
        if (result == ErrorCode::NoError)
            QTRY_COMPARE(this->calls().mid(0, 1), calls);
        else
            QCOMPARE(this->calls(), calls);
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
    }

    // OpenVPN is handed the profile with each server's name replaced by the
    // addresses the kill switch lets through (same port and transport, in
    // order; a connection block once per address), and needs no lookup of
    // its own. A lookup that fails once a name was answered (the kill switch
    // holds its block) hands the addresses of that answer, to a protocol
    // made anew as a reconnect makes it; a name never answered still ends
    // the start with 200. The resolver is the test's own.
    void openVpnIsHandedTheAddressesLetThrough_data()
    {
        QTest::addColumn<QString>("remotes");
        // Whether the names were answered for an earlier start, and are not now.
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<QString>("handedRemotes");
        QTest::addColumn<ErrorCode>("result");
        QTest::addColumn<QStringList>("calls");
        const auto allowed = [](const char *addresses) {
            return QStringList { QStringLiteral("addKillSwitchAllowedRange ") + QLatin1String(addresses) };
        };
        const QString twoRemotes = "remote vpn.kytest 1194 udp\nremote 198.51.100.9 443 tcp\n";
        // The name's two IPv4 addresses become two remote lines with its port and transport. The
        // literal address keeps its line and its place after them.
        const QString twoRemotesHanded =
            "remote 203.0.113.5 1194 udp\nremote 203.0.113.6 1194 udp\nremote 198.51.100.9 443 tcp\n";
        const QString blocks = "<connection>\nremote second.kytest 1194\n</connection>\n"
                               "<connection>\nproto tcp\nremote vpn.kytest 443\nmssfix 1400\n</connection>\n";
        // The second block appears once per address, and its other options, the transport and
        // mssfix, are repeated in each copy.
        const QString blocksHanded =
            "<connection>\nremote 198.51.100.9 1194\n</connection>\n"
            "<connection>\nproto tcp\nremote 203.0.113.5 443\nmssfix 1400\n</connection>\n"
            "<connection>\nproto tcp\nremote 203.0.113.6 443\nmssfix 1400\n</connection>\n";
        QTest::newRow("literal address") << "remote 10.1.2.3 1194 udp\n" << false << "remote 10.1.2.3 1194 udp\n"
                                         << ErrorCode::NoError << allowed("10.1.2.3");
        QTest::newRow("name") << "remote vpn.kytest 1194 udp\n" << false
                              << "remote 203.0.113.5 1194 udp\nremote 203.0.113.6 1194 udp\n" << ErrorCode::NoError
                              << allowed("203.0.113.5,203.0.113.6");
        QTest::newRow("two remotes") << twoRemotes << false << twoRemotesHanded << ErrorCode::NoError
                                     << allowed("203.0.113.5,203.0.113.6,198.51.100.9");
        QTest::newRow("connection blocks") << blocks << false << blocksHanded << ErrorCode::NoError
                                           << allowed("198.51.100.9,203.0.113.5,203.0.113.6");
        QTest::newRow("lookup fails after an answer") << twoRemotes << true << twoRemotesHanded << ErrorCode::NoError
                                                      << allowed("203.0.113.5,203.0.113.6,198.51.100.9");
        QTest::newRow("blocks, lookup fails after an answer") << blocks << true << blocksHanded << ErrorCode::NoError
                                                              << allowed("198.51.100.9,203.0.113.5,203.0.113.6");
        QTest::newRow("name never answered") << "remote absent.kytest 1194 udp\n" << false
                                             << "remote absent.kytest 1194 udp\n" << ErrorCode::ServerCheckFailed
                                             << QStringList();
        // vpn.kytest was answered before but absent.kytest never was. The remembered answer does
        // not rescue the start, and the file keeps the names as they were.
        QTest::newRow("a further name never answered") << "remote vpn.kytest 1194\nremote absent.kytest 1194\n"
                                                       << true << "remote vpn.kytest 1194\nremote absent.kytest 1194\n"
                                                       << ErrorCode::ServerCheckFailed << QStringList();
        // Addresses no server can have are skipped; a name with nothing else is not answered.
        QTest::newRow("unusable addresses beside a usable one")
            << "remote mixed.kytest 1194 udp\n" << false << "remote 203.0.113.7 1194 udp\n" << ErrorCode::NoError
            << allowed("203.0.113.7");
        QTest::newRow("unusable addresses only") << "remote loopback.kytest 1194 udp\n" << false
                                                 << "remote loopback.kytest 1194 udp\n" << ErrorCode::ServerCheckFailed
                                                 << QStringList();
    }
    void openVpnIsHandedTheAddressesLetThrough()
    {
        QFETCH(QString, remotes);
        QFETCH(bool, answeredBefore);
        QFETCH(QString, handedRemotes);
        QFETCH(ErrorCode, result);
        QFETCH(QStringList, calls);

        // Of the addresses of mixed.kytest one is left: the others are the null address, loopback,
        // link-local, multicast and broadcast. loopback.kytest has none left and counts as not
        // answered.
        QHash<QString, QStringList> answers {
            { "vpn.kytest", { "2001:db8::5", "203.0.113.5", "203.0.113.6" } },
            { "second.kytest", { "198.51.100.9" } },
            { "mixed.kytest", { "0.0.0.0", "127.0.0.1", "203.0.113.7", "169.254.0.1", "224.0.0.251", "255.255.255.255" } },
            { "loopback.kytest", { "127.0.0.1", "0.0.0.0", "127.0.1.1" } },
        };
        QStringList asked;
        // Shared by the earlier protocol and the later one, which is how an answer survives
        // between them. The lookup captures the table by reference, so clearing the table makes
        // each later lookup come back empty.
        const auto memory = std::make_shared<ServerAddressMemory>([&answers, &asked](const QString &host) {
            asked << host;
            QList<QHostAddress> addresses;
            for (const QString &text : answers.value(host))
                addresses << QHostAddress(text);
            return addresses;
        });
        // Connection blocks after every server option at the top.
        const auto withRemotes = [](const QString &lines) {
            const bool blocks = lines.startsWith(QLatin1String("<connection>"));
            return strictProfile().replace(QStringLiteral("remote 10.1.2.3 1194 udp\n"), blocks ? QString() : lines)
                + (blocks ? lines : QString());
        };
        // The memory has to be in place before start(), which does the lookups. Adopting the
        // adapter by hand avoids a prepare and its calls.
        const auto startWith = [&](HeldOpenVpnProtocol &protocol) {
            protocol.setServerAddressMemory(memory);
            protocol.adoptPreparedAdapter(kLease, kLink);
            return protocol.start();
        };
        InMemoryRouteTable table;
        // A first start fills the memory, then the answers are taken away. Its result is not
        // checked, because in one row it fails as well. The list of lookups is cleared so that it
        // shows the second start alone.
        if (answeredBefore) {
            HeldOpenVpnProtocol earlier(lifecycleFolder(), configurationWithProfile(withRemotes(remotes)));
            earlier.setRouteTable(&table);
            startWith(earlier);
            earlier.stop();
            answers.clear();
            asked.clear();
        }
        m_service->clearCalls();

        const QString profile = withRemotes(remotes);
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(profile));
        protocol.setRouteTable(&table);
        QCOMPARE(startWith(protocol), result);
        QCOMPARE(protocol.lastError(), result);
        if (result == ErrorCode::NoError)
            QTRY_COMPARE(this->calls().mid(0, 1), calls);
        else
            QCOMPARE(this->calls(), calls);
        QFile handed(protocol.configFilePath());
        QVERIFY(handed.open(QIODevice::ReadOnly));
        // On success the file holds the profile with addresses in place of names and is otherwise
        // unchanged. After a refusal it still holds the original text.
        QCOMPARE(QString::fromUtf8(handed.readAll()), result == ErrorCode::NoError ? withRemotes(handedRemotes) : profile);
        // Each name is asked at every start, however it was answered before.
        for (const QString &host : asked)
            QVERIFY(remotes.contains(host));
        // A lookup has to happen exactly when the profile names a host, so a literal address must
        // not be asked for at all.
        QCOMPARE(asked.isEmpty(), !remotes.contains(QLatin1String(".kytest")));
        protocol.stop();
        QVERIFY(!protocol.isTeardownPending());
    }

    // The management channel drives the readiness check: the proof in the
    // tables, the routing asked of the service, then Connected; a reconnect
    // starts it all over, routing included; FATAL lines end the reading.
    void managementLinesDriveTheReadiness()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        InMemoryRouteTable table;
        fillTunnelTables(table);
        protocol.setRouteTable(&table);
        protocol.setSmartUnderlayMode(true);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        // The test's own process is named as OpenVPN, so the socket opened below is admitted to
        // the channel.
        m_service->queueAnswer("processId", thisProcess());
        QCOMPARE(protocol.start(), ErrorCode::NoError);

        QLocalSocket openvpn;
        QVERIFY(connectAsOpenVpn(openvpn, protocol));
        ManagementCommands commands(openvpn);
        QSignalSpy errors(&protocol, &VpnProtocol::protocolError);
        QSignalSpy bytes(&protocol, &VpnProtocol::bytesChanged);
        QSignalSpy addresses(&protocol, &VpnProtocol::tunnelAddressesUpdated);

        openvpn.write(">INFO:OpenVPN Management Interface Version 5 -- type 'help' for more info\r\n");
        QVERIFY(commands.receive("state on\nlog on\n"));
        m_service->clearCalls();
        // Both lines go out in one write, the push reply first, so the pushed address and gateway
        // are known when CONNECTED is read.
        openvpn.write((kPushed + kConnected).toUtf8());
        QTRY_COMPARE(protocol.connectionState(), Vpn::Connected);
        QVERIFY(commands.receive("bytecount 1\n"));
        // IPv6 is blocked before the peer's traffic is enabled. The second call carries a JSON
        // object, which this list does not show, so the server in it is checked separately.
        QCOMPARE(calls(), QStringList({ "StopRoutingIpv6", "enablePeerTraffic " }));
        // The server OpenVPN reported connected to, one it was handed: no lookup.
        QCOMPARE(m_service->calls("enablePeerTraffic").first().arguments.value(0).toJsonObject().value("vpnServer"),
                 QJsonValue("10.1.2.3"));
        QCOMPARE(addresses.count(), 1);
        // The gateway comes first and the tunnel's own address second.
        QCOMPARE(addresses.at(0), QVariantList({ "10.8.0.1", "10.8.0.6" }));
        QVERIFY(!protocol.isReadinessTimerActive());
        // Skips the four records written by prepare() and start(), two each. What is left shows
        // the order of the readiness check.
        QCOMPARE(events(lifecycleRecords(lifecyclePath())).mid(4), QStringList({ "management-connected",
                                                                                 "windows-proof-ready",
                                                                                 "routing-prepared",
                                                                                 "smart-underlay-ready" }));

        m_service->clearCalls();
        openvpn.write(">STATE:1700000001,RECONNECTING,ping-restart,,,,,\r\n");
        QTRY_COMPARE(protocol.connectionState(), Vpn::Reconnecting);
        // A reconnect discards what the old connection had proved, so the routing is asked of the
        // service again and not taken over.
        QVERIFY(!protocol.isRoutingPrepared());
        QVERIFY(!protocol.isManagementConnected());
        QCOMPARE(protocol.tunnelLocalAddress(), QString());
        // No push reply is sent this time: the state line alone is enough to reach Connected
        // again.
        openvpn.write(kConnected.toUtf8());
        QTRY_COMPARE(protocol.connectionState(), Vpn::Connected);
        QCOMPARE(calls(), QStringList({ "StopRoutingIpv6", "enablePeerTraffic " }));

        openvpn.write(">FATAL:All tap-windows6 adapters on this system are currently in use or disabled\r\n"
                      ">BYTECOUNT:5,6\r\n");
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::OpenVpnAdaptersInUseError);
        // Gives a line left in the channel time to be read by mistake. The total was sent in the
        // same batch as the FATAL line and must not have been counted.
        QTest::qWait(50);
        QCOMPARE(bytes.count(), 0);
        openvpn.write(">FATAL:Cannot open TUN/TAP dev\r\n");
        QTRY_COMPARE(errors.count(), 2);
        // The new write resumes the reading. The total left over from the first batch comes before
        // the second FATAL line, so it is counted now.
        QCOMPARE(bytes.count(), 1);
        QCOMPARE(errors.at(1).at(0).value<ErrorCode>(), ErrorCode::OpenVpnUnknownError);

        m_service->clearCalls();
        protocol.stop();
        QCOMPARE(protocol.connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol.isTeardownPending());
        QVERIFY(commands.receive("signal SIGTERM\n"));
        // The complete teardown in its order: OpenVPN is asked to leave and then ended, the lease
        // goes back, then routes, DNS and IPv6, and the kill switch last.
        QCOMPARE(calls(), QStringList({ "waitForFinished 1500", "stopAndConfirm",
                                        "releaseOwnedOpenVpnAdapterLease " + kLease, "clearSavedRoutes", "flushDns",
                                        "StartRoutingIpv6", "disableKillSwitch" }));
    }

    // The owner stops and lets go of the protocol from an event delivered
    // while the readiness check waits for the service (here, for the IPv6
    // block): the protocol outlives that wait and goes once the check is done,
    // instead of being freed under it.
    void releasedDuringTheReadinessWaitGoesAfterIt()
    {
        QSharedPointer<HeldOpenVpnProtocol> held(
                new HeldOpenVpnProtocol(lifecycleFolder(), configurationWithProfile(strictProfile())));
        // Becomes null when the protocol is destroyed, and so shows when that happens without
        // keeping it alive.
        const QPointer<OpenVpnProtocol> watch = held.data();
        InMemoryRouteTable table;
        fillTunnelTables(table);
        held->setRouteTable(&table);
        held->setSmartUnderlayMode(true);
        QCOMPARE(prepareReady(*held), ErrorCode::NoError);
        m_service->queueAnswer("processId", thisProcess());
        QCOMPARE(held->start(), ErrorCode::NoError);
        QLocalSocket openvpn;
        QVERIFY(connectAsOpenVpn(openvpn, *held));

        bool aliveAfterRelease = false;
        bool released = false;
        // Leaves the call for the IPv6 block unanswered, which holds the readiness check inside
        // its wait.
        m_service->queueAnswer("StopRoutingIpv6", IpcAnswer::none());
        m_service->setCallObserver([&](const RecordedIpcCall &call) {
            if (call.name() != "StopRoutingIpv6")
                return;
            // Queued on the test object and not on the protocol, because the lambda itself lets go
            // of the protocol.
            QMetaObject::invokeMethod(this, [&] {
                m_service->release();
                held->stop();
                held.reset();
                // The last shared pointer is gone, but the readiness check is still on the call
                // stack, so the object has to exist at this point.
                aliveAfterRelease = !watch.isNull();
                released = true;
            }, Qt::QueuedConnection);
        });
        openvpn.write((kPushed + kConnected).toUtf8());
        QTRY_VERIFY(released);
        // The observer refers to local variables of this function, so it is removed before they
        // go.
        m_service->setCallObserver(nullptr);
        QVERIFY(aliveAfterRelease);
        QTRY_VERIFY(watch.isNull());
        // The check was overtaken by the stop, so it must not go on to declare the tunnel ready
        // once its wait ends.
        QVERIFY(!events(lifecycleRecords(lifecyclePath())).contains(QStringLiteral("smart-underlay-ready")));
    }

    // Lines that contradict the tunnel's address end the reading with 701:
    // what follows them in the same batch stays unread.
    void contradictingLinesEndTheReading_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("managementConnected");
        QTest::newRow("CONNECTED without a usable address")
                << ">STATE:1700000000,CONNECTED,SUCCESS,0.0.0.0,10.1.2.3,1194,,\r\n" << false;
        QTest::newRow("CONNECTED with too few fields") << ">STATE:1700000000,CONNECTED,SUCCESS\r\n" << false;
        // The state line is good by itself and is accepted, so the channel counts as connected
        // when the pushed address contradicts it. In the next row the order is reversed, and the
        // state line is the one that is refused.
        QTest::newRow("pushed address differs from the state line")
                << ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.9,10.1.2.3,1194,,\r\n" + kPushed << true;
        QTest::newRow("state line differs from the pushed address")
                << kPushed + ">STATE:1700000000,CONNECTED,SUCCESS,10.8.0.9,10.1.2.3,1194,,\r\n" << false;
    }
    void contradictingLinesEndTheReading()
    {
        QFETCH(QString, lines);
        QFETCH(bool, managementConnected);

        HeldOpenVpnProtocol protocol(lifecycleFolder(), configurationWithProfile(strictProfile()));
        InMemoryRouteTable table;
        protocol.setRouteTable(&table);
        QCOMPARE(prepareReady(protocol), ErrorCode::NoError);
        m_service->queueAnswer("processId", thisProcess());
        QCOMPARE(protocol.start(), ErrorCode::NoError);
        QLocalSocket openvpn;
        QVERIFY(connectAsOpenVpn(openvpn, protocol));
        QSignalSpy errors(&protocol, &VpnProtocol::protocolError);
        QSignalSpy bytes(&protocol, &VpnProtocol::bytesChanged);
        QList<bool> connectedAtError;
        // Noted at the moment the error is signalled, because the teardown that follows changes
        // the value before the test could read it.
        connect(&protocol, &VpnProtocol::protocolError, this,
                [&] { connectedAtError << protocol.isManagementConnected(); });

        // The total at the end of the batch is a probe: it shows afterwards whether the reading
        // went on past the contradiction.
        openvpn.write((lines + ">BYTECOUNT:5,6\r\n").toUtf8());
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::OpenVpnUnknownError);
        QCOMPARE(connectedAtError, QList<bool> { managementConnected });

        // Then the attempt ends: a confirmed stop, and Error with the code.
        QTRY_COMPARE(protocol.connectionState(), Vpn::Error);
        QCOMPARE(protocol.lastError(), ErrorCode::OpenVpnUnknownError);
        QVERIFY(!protocol.isTeardownPending());
        QCOMPARE(events(lifecycleRecords(lifecyclePath())).constLast(), QStringLiteral("cleanup-confirmed"));
        QTest::qWait(50);
        // Where the state line had been accepted, the total is expected once. In the rows where no
        // state line was accepted, it must not arrive at all.
        QCOMPARE(bytes.count(), managementConnected ? 1 : 0);
        QCOMPARE(errors.count(), 1);
    }

    void logLinesReachTheBase()
    {
        HeldOpenVpnProtocol protocol(lifecycleFolder());
        protocol.updateRouteGatewayFromLog(">LOG:1,,net_route_v4_best_gw result: via 10.213.0.1 dev kyvc1");
        QCOMPARE(protocol.routeGateway(), QString("10.213.0.1"));
        protocol.updateRouteGatewayFromLog(">LOG:1,,ROUTE_GATEWAY 192.168.1.1/255.255.255.0 IFACE=eth0");
        QCOMPARE(protocol.routeGateway(), QString("192.168.1.1"));
        // Without a mask the line is not recognised, and the gateway learnt before it stays in
        // place.
        protocol.updateRouteGatewayFromLog(">LOG:1,,ROUTE_GATEWAY 192.168.9.9 IFACE=eth0");
        QCOMPARE(protocol.routeGateway(), QString("192.168.1.1"));

        QSignalSpy bytes(&protocol, &VpnProtocol::bytesChanged);
        protocol.readByteCountLine(">BYTECOUNT:1000,2000");
        protocol.readByteCountLine(">BYTECOUNT:1500");
        protocol.readByteCountLine(">BYTECOUNT:1500,x");
        protocol.readByteCountLine(">BYTECOUNT:1500,2600");
        QCOMPARE(bytes.count(), 2);
        QCOMPARE(bytes.at(0), QVariantList({ 1000ull, 2000ull }));
        // OpenVPN reports running totals, while the signal carries what was added: 1500 - 1000 and
        // 2600 - 2000. The two malformed lines between them neither signal nor change the totals
        // that are subtracted.
        QCOMPARE(bytes.at(1), QVariantList({ 500ull, 600ull }));
    }
};

// The local sockets and queued calls need an application with an event loop, but no display.
QTEST_GUILESS_MAIN(TestOpenVpnProtocol)
#include "tst_openvpnprotocol.moc"
