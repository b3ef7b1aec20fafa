#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "client/connection/ikev2/ikev2protocol.h"
#include "clientpkcs12.h"
#include "common/ipc/ipcclient.h"
#include "platform/system/systemdirectory.h"
#include "tests/doubles/platform/remoteaccess/inmemoryremoteaccess.h"
#include "recordingipcservice.h"
#include "common/ipc/rep_ipc_interface_source.h"

using namespace corvel;
using namespace corvel::ipctest;
using platform::InMemoryRemoteAccess;

namespace {

const QString kPassword = QStringLiteral("pfx pass 'quoted'");

// How the certificate utility behind the recording service answers.
enum class ImportBehaviour { Utility, Crash, Silent };

} // namespace

class TestIkev2Protocol : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QTemporaryDir m_fixtures;
    QTemporaryDir m_certificateFolder;
    std::unique_ptr<RecordingIpcService> m_service;
    std::shared_ptr<InMemoryRemoteAccess> m_remoteAccess;
    QByteArray m_pkcs12;

    // What the certificate utility saw when the service started it.
    struct ImportSeen
    {
        QStringList arguments;
        bool fileExisted = false;
        QFileDevice::Permissions permissions;
    };
    std::shared_ptr<QList<ImportSeen>> m_imports;
    std::shared_ptr<ImportBehaviour> m_importBehaviour;
    std::shared_ptr<std::vector<std::thread>> m_answers;
    QPointer<Ikev2Protocol> m_stopDuringImport;

    Ikev2Protocol::Options options(int hangUpPauseMs = 0) const
    {
        Ikev2Protocol::Options options;
        options.waits = { 3000, 3000, hangUpPauseMs };
        options.remoteAccess = m_remoteAccess;
        options.temporaryFolder = m_certificateFolder.path();
        return options;
    }
    QJsonObject configuration(const QString &cert, const QString &host = QStringLiteral("vpn.example.net")) const
    {
        QJsonObject data { { "hostName", host }, { "password", kPassword } };
        if (!cert.isNull())
            data.insert("cert", cert);
        return QJsonObject { { "hostName", host }, { "ikev2_config_data", data } };
    }
    QJsonObject goodConfiguration() const { return configuration(QString::fromLatin1(m_pkcs12.toBase64())); }
    std::unique_ptr<Ikev2Protocol> protocol(const QJsonObject &configuration, int hangUpPauseMs = 0) const
    {
        auto made = std::make_unique<Ikev2Protocol>(configuration);
        made->setOptions(options(hangUpPauseMs));
        return made;
    }
    QStringList certificateFolderEntries() const
    {
        return QDir(m_certificateFolder.path()).entryList(QDir::Files | QDir::Hidden);
    }
    // Runs on the service's thread when it starts the certificate utility:
    // looks at the file, opens it as the utility would, and answers on the
    // process's pipe once the start call returned.
    void answerImport(const RecordedIpcCall &call)
    {
        if (call.process == 0 || call.name() != "start")
            return;
        const QList<RecordedIpcCall> arguments = m_service->calls("setArguments");
        ImportSeen seen;
        if (!arguments.isEmpty())
            seen.arguments = arguments.last().arguments.value(0).toStringList();
        const QString path = seen.arguments.value(4);
        seen.fileExisted = QFileInfo::exists(path);
        seen.permissions = QFileInfo(path).permissions();
        m_imports->append(seen);

        const ImportBehaviour behaviour = *m_importBehaviour;
        if (behaviour == ImportBehaviour::Silent) {
            // The user disconnects while the import runs.
            if (m_stopDuringImport)
                QMetaObject::invokeMethod(m_stopDuringImport, &Ikev2Protocol::stop, Qt::QueuedConnection);
            return;
        }
        const int exitCode = behaviour == ImportBehaviour::Crash
            ? -1
            : runOpenSsl({ "pkcs12", "-noout", "-in", path, "-passin", "env:KY_TEST_PASS" }, seen.arguments.value(3));
        RecordingIpcService *service = m_service.get();
        const int process = call.process;
        m_answers->emplace_back([service, process, exitCode] {
            service->emitOnProcess(process, [exitCode](IpcProcessInterfaceSource &source) {
                if (exitCode < 0)
                    emit source.errorOccurred(QProcess::Crashed);
                else
                    emit source.finished(exitCode, QProcess::NormalExit);
            });
        });
    }
    static platform::RemoteAccessEntry expectedEntry(const QString &host)
    {
        platform::RemoteAccessEntry entry;
        entry.size = InMemoryRemoteAccess::kEntryRecordSize;
        entry.type = 2;
        entry.redialCount = 1;
        entry.redialPause = 60;
        entry.netProtocols = 12;
        entry.encryptionType = 2;
        entry.localPhoneNumber = host;
        entry.deviceType = QStringLiteral("vpn");
        entry.options = 0x1010;
        entry.options2 = 0x400000;
        entry.vpnStrategy = 7;
        return entry;
    }
    QList<Vpn::ConnectionState> states(const QSignalSpy &spy) const
    {
        QList<Vpn::ConnectionState> seen;
        for (const QList<QVariant> &arguments : spy)
            seen << arguments.at(0).value<Vpn::ConnectionState>();
        return seen;
    }
    // Delivers a dial state from a foreign thread and runs what it queued.
    void deliver(Ikev2Protocol &protocol, quint32 state, quint32 error = 0)
    {
        m_remoteAccess->deliver(state, error);
        QCoreApplication::sendPostedEvents(&protocol);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Vpn::ConnectionState>();
        QVERIFY(m_tmp.isValid() && m_fixtures.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        SystemDirectory::setPath(m_tmp.filePath(QStringLiteral("system32")));
        IpcClient::setWaits({ 1000, 3000, 3000 });

        m_pkcs12 = makeClientPkcs12(m_fixtures.path(), kPassword);
        QVERIFY(!m_pkcs12.isEmpty());

        m_imports = std::make_shared<QList<ImportSeen>>();
        m_importBehaviour = std::make_shared<ImportBehaviour>(ImportBehaviour::Utility);
        m_answers = std::make_shared<std::vector<std::thread>>();
        m_service = std::make_unique<RecordingIpcService>();
        m_service->setCallObserver([this](const RecordedIpcCall &call) { answerImport(call); });
        QVERIFY(m_service->listen());
    }
    void init()
    {
        QVERIFY(m_certificateFolder.isValid());
        m_remoteAccess = std::make_shared<InMemoryRemoteAccess>();
        m_service->clearCalls();
        m_imports->clear();
        *m_importBehaviour = ImportBehaviour::Utility;
        m_stopDuringImport = nullptr;
    }
    void cleanup()
    {
        for (std::thread &answer : *m_answers)
            answer.join();
        m_answers->clear();
        // No attempt leaves the client's key behind.
        QCOMPARE(certificateFolderEntries(), QStringList());
    }
    void cleanupTestCase() { m_service.reset(); }

    // The entry the system's client dials, and the dial itself.
    void startWritesTheEntryAndDials()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(ikev2->connectionState(), Vpn::Connecting);
        QCOMPARE(states(spy), QList<Vpn::ConnectionState> { Vpn::Connecting });

        const QString name = QStringLiteral("KestrelYard IKEv2");
        QCOMPARE(m_remoteAccess->journal(),
                 QStringList({ "delete " + name, "validate " + name, "set " + name, "dial " + name }));
        QCOMPARE(m_remoteAccess->entries().value(name), expectedEntry(QStringLiteral("vpn.example.net")));
        const QList<platform::DialParameters> dials = m_remoteAccess->dials();
        QCOMPARE(dials.size(), 1);
        QCOMPARE(dials.first().size, 2120u);
        QCOMPARE(dials.first().entryName, name);
        QVERIFY(dials.first().userName.isEmpty() && dials.first().password.isEmpty());
        QCOMPARE(m_remoteAccess->openConnections(), QList<platform::ConnectionHandle> { ikev2->connectionHandle() });
    }
    void existingEntryIsDeletedThenRecreated()
    {
        platform::RemoteAccessEntry stale;
        stale.localPhoneNumber = QStringLiteral("old.example.net");
        m_remoteAccess->addEntry(Ikev2Protocol::entryName(), stale);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(m_remoteAccess->journal().mid(0, 3),
                 QStringList({ "delete KestrelYard IKEv2", "validate KestrelYard IKEv2", "set KestrelYard IKEv2" }));
        QCOMPARE(m_remoteAccess->entries().value(Ikev2Protocol::entryName()), expectedEntry("vpn.example.net"));
    }
    // The service imports the key from an owner-only file that is gone once
    // the import answered.
    void certificateImport()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(m_imports->size(), 1);
        const ImportSeen seen = m_imports->first();
        QCOMPARE(seen.arguments.size(), 6);
        QCOMPARE(seen.arguments.mid(0, 4), QStringList({ "-f", "-importpfx", "-p", kPassword }));
        QCOMPARE(QFileInfo(seen.arguments.at(4)).absolutePath(), QFileInfo(m_certificateFolder.path()).absoluteFilePath());
        QCOMPARE(seen.arguments.at(5), QStringLiteral("NoExport"));
        QVERIFY(seen.fileExisted);
        const QFileDevice::Permissions others = QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(seen.permissions & (QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(seen.permissions & others, QFileDevice::Permissions());
        QCOMPARE(m_service->calls("setProgram").last().arguments.value(0).toInt(), 4);
        QVERIFY(ikev2->certificateFilePath().isEmpty());
        QVERIFY(!QFileInfo::exists(seen.arguments.at(4)));
    }
    void dialStates_data()
    {
        QTest::addColumn<quint32>("state");
        QTest::addColumn<quint32>("error");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::newRow("open port") << 0u << 0u << Vpn::Preparing;
        QTest::newRow("authenticate") << 5u << 0u << Vpn::Preparing;
        QTest::newRow("auth retry") << 7u << 0u << Vpn::Preparing;
        QTest::newRow("auth notify with an error") << 6u << 691u << Vpn::Disconnected;
        QTest::newRow("auth notify without an error") << 6u << 0u << Vpn::Connecting;
        QTest::newRow("connected") << 8192u << 0u << Vpn::Connected;
        QTest::newRow("disconnected") << 8193u << 0u << Vpn::Disconnected;
        QTest::newRow("password expired") << 4099u << 0u << Vpn::Error;
        for (quint32 logged : { 8u, 12u, 15u, 23u, 4096u, 4098u })
            QTest::addRow("logged only %u", logged) << logged << 0u << Vpn::Connecting;
        QTest::newRow("re-authenticate") << 13u << 0u << Vpn::Connecting;
        QTest::newRow("authenticated") << 14u << 0u << Vpn::Connecting;
        QTest::newRow("unknown") << 9999u << 0u << Vpn::Connecting;
    }
    void dialStates()
    {
        QFETCH(quint32, state);
        QFETCH(quint32, error);
        QFETCH(Vpn::ConnectionState, expected);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        deliver(*ikev2, state, error);
        QCOMPARE(ikev2->connectionState(), expected);
    }
    // The states of a whole dial come from the system's thread in order.
    void scriptedDialConnects()
    {
        m_remoteAccess->setDialScript({ { 0, 0 }, { 2, 0 }, { 5, 0 }, { 14, 0 }, { 8192, 0 } });
        const auto ikev2 = protocol(goodConfiguration());
        ikev2->setTimeoutInterval(60000);
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        m_remoteAccess->waitForDelivery();
        QTRY_COMPARE(ikev2->connectionState(), Vpn::Connected);
        QCOMPARE(states(spy), QList<Vpn::ConnectionState>({ Vpn::Connecting, Vpn::Preparing, Vpn::Connected }));
    }
    // The system's thread only queues: the state changes on the thread the
    // protocol lives on.
    void dialEventsRunOnTheProtocolsThread()
    {
        QThread worker;
        worker.start();
        auto *ikev2 = new Ikev2Protocol(goodConfiguration());
        ikev2->setOptions(options());
        ikev2->moveToThread(&worker);
        std::atomic<QThread *> changedOn = nullptr;
        connect(ikev2, &VpnProtocol::connectionStateChanged, ikev2,
                [&changedOn](Vpn::ConnectionState state) {
                    if (state == Vpn::Connected)
                        changedOn = QThread::currentThread();
                }, Qt::DirectConnection);
        ErrorCode started = ErrorCode::UnknownError;
        QMetaObject::invokeMethod(ikev2, [ikev2, &started] { started = ikev2->start(); },
                                  Qt::BlockingQueuedConnection);
        QCOMPARE(started, ErrorCode::NoError);
        m_remoteAccess->deliver(8192);
        QTRY_COMPARE(changedOn.load(), &worker);
        QMetaObject::invokeMethod(ikev2, [ikev2] { delete ikev2; }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }
    void secondStartHangsUpTheFirstDial()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        const platform::ConnectionHandle first = ikev2->connectionHandle();
        QVERIFY(first != 0);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        const QStringList journal = m_remoteAccess->journal();
        const int hangUp = journal.indexOf(QStringLiteral("hang up %1").arg(first));
        QVERIFY(hangUp > journal.indexOf("dial KestrelYard IKEv2"));
        QCOMPARE(journal.lastIndexOf("dial KestrelYard IKEv2"), journal.size() - 1);
        QVERIFY(hangUp < journal.size() - 1);
        QCOMPARE(m_remoteAccess->openConnections(), QList<platform::ConnectionHandle> { ikev2->connectionHandle() });
    }
    void stopWithoutDialPausesThenDisconnects()
    {
        const auto ikev2 = protocol(goodConfiguration(), 60);
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        QElapsedTimer elapsed;
        elapsed.start();
        ikev2->stop();
        QVERIFY(elapsed.elapsed() >= 60);
        QCOMPARE(states(spy), QList<Vpn::ConnectionState>({ Vpn::Disconnecting, Vpn::Disconnected }));
        QVERIFY(m_remoteAccess->hangUps().isEmpty());
    }
    void stopHangsUpTheDial_data()
    {
        QTest::addColumn<quint32>("hangUpError");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::newRow("hung up") << 0u << Vpn::Disconnected;
        QTest::newRow("hang-up refused") << 5u << Vpn::Error;
    }
    void stopHangsUpTheDial()
    {
        QFETCH(quint32, hangUpError);
        QFETCH(Vpn::ConnectionState, expected);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        m_remoteAccess->setHangUpError(hangUpError);
        ikev2->stop();
        QCOMPARE(ikev2->connectionState(), expected);
        QCOMPARE(m_remoteAccess->hangUps().size(), 1);
        m_remoteAccess->setHangUpError(0);
    }
    // Neither an event queued before the object went nor a callback after it
    // reaches the object.
    void callbackAfterDestructionReachesNothing()
    {
        auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        m_remoteAccess->deliver(8192);
        ikev2.reset();
        QCoreApplication::processEvents();
        m_remoteAccess->deliver(8193);
        QCoreApplication::processEvents();
        QVERIFY(m_remoteAccess->openConnections().isEmpty());
    }
    void dialRefusedAtOnceEndsInError()
    {
        m_remoteAccess->setDialError(623);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionHandle(), platform::ConnectionHandle(0));
        QCOMPARE(m_remoteAccess->hangUps().size(), 1);
    }
    void silentDialEndsByTheTimeout()
    {
        const auto ikev2 = protocol(goodConfiguration());
        ikev2->setTimeoutInterval(20);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QTRY_COMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QVERIFY(m_remoteAccess->openConnections().isEmpty());
        QCOMPARE(m_remoteAccess->hangUps().size(), 1);
    }
    void connectedDialOutlivesTheTimeout()
    {
        const auto ikev2 = protocol(goodConfiguration());
        ikev2->setTimeoutInterval(20);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        deliver(*ikev2, 8192);
        QTest::qWait(60);
        QCOMPARE(ikev2->connectionState(), Vpn::Connected);
    }

    // Nothing is dialled and no file is left for a configuration that cannot work.
    void badInput_data()
    {
        QTest::addColumn<QJsonObject>("configuration");
        QTest::addColumn<bool>("importAsked");
        const QString good = QString::fromLatin1(m_pkcs12.toBase64());
        QTest::newRow("no cert") << configuration(QString()) << false;
        QTest::newRow("cert not base64") << configuration(QStringLiteral("**not base64**")) << false;
        QTest::newRow("cert not PKCS#12")
            << configuration(QString::fromLatin1(QByteArray("just some bytes").toBase64())) << true;
        QJsonObject wrongPassword = configuration(good);
        QJsonObject data = wrongPassword.value("ikev2_config_data").toObject();
        data.insert("password", "wrong");
        wrongPassword.insert("ikev2_config_data", data);
        QTest::newRow("wrong password") << wrongPassword << true;
        QTest::newRow("host name of 129 characters") << configuration(good, QString(129, QLatin1Char('h'))) << false;
    }
    void badInput()
    {
        QFETCH(QJsonObject, configuration);
        QFETCH(bool, importAsked);
        const auto ikev2 = protocol(configuration);
        QCOMPARE(ikev2->start(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QVERIFY(m_remoteAccess->dials().isEmpty());
        QVERIFY(m_remoteAccess->entries().isEmpty());
        QCOMPARE(m_imports->size(), importAsked ? 1 : 0);
        QCOMPARE(certificateFolderEntries(), QStringList());
    }
    void hostNameOf128CharactersFits()
    {
        const auto ikev2 = protocol(configuration(QString::fromLatin1(m_pkcs12.toBase64()), QString(128, 'h')));
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(m_remoteAccess->entries().value(Ikev2Protocol::entryName()).localPhoneNumber, QString(128, 'h'));
    }

    // The file goes on every path: a failed import, one that never answers,
    // and a stop while the import still runs.
    void certificateFileNeverOutlivesTheAttempt_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("stopDuringImport");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::newRow("import crashed") << int(ImportBehaviour::Crash) << false << Vpn::Error;
        QTest::newRow("import never answers") << int(ImportBehaviour::Silent) << false << Vpn::Connecting;
        QTest::newRow("stop during the import") << int(ImportBehaviour::Silent) << true << Vpn::Disconnected;
    }
    void certificateFileNeverOutlivesTheAttempt()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, stopDuringImport);
        QFETCH(Vpn::ConnectionState, expected);
        *m_importBehaviour = ImportBehaviour(behaviour);
        auto ikev2 = std::make_unique<Ikev2Protocol>(goodConfiguration());
        Ikev2Protocol::Options shortWait = options();
        shortWait.waits.importAnswerMs = stopDuringImport ? 30000 : 50;
        ikev2->setOptions(shortWait);
        if (stopDuringImport)
            m_stopDuringImport = ikev2.get();
        const ErrorCode result = ikev2->start();
        QCOMPARE(result == ErrorCode::NoError, expected != Vpn::Error);
        QCOMPARE(ikev2->connectionState(), expected);
        QCOMPARE(m_imports->size(), 1);
        QVERIFY(m_imports->first().fileExisted);
        QCOMPARE(certificateFolderEntries(), QStringList());
        QCOMPARE(m_remoteAccess->dials().size(), expected == Vpn::Connecting ? 1 : 0);
        ikev2->stop();
        QCOMPARE(certificateFolderEntries(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestIkev2Protocol)
#include "tst_ikev2protocol.moc"
