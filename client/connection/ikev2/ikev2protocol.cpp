#include "client/connection/ikev2/ikev2protocol.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "client/connection/ikev2/ipcremoteaccess.h"
#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"

namespace corvel {

namespace {

Ikev2Protocol::Options &processDefaults()
{
    static Ikev2Protocol::Options options;
    return options;
}

// The dial callback carries no context: it reaches the protocol through this
// one registration, withdrawn before the object goes.
QMutex g_callbackMutex;
Ikev2Protocol *g_callbackTarget = nullptr;

} // namespace

Ikev2Protocol::Options Ikev2Protocol::defaultOptions()
{
    return processDefaults();
}

void Ikev2Protocol::setDefaultOptions(const Options &options)
{
    processDefaults() = options;
}

QStringList Ikev2Protocol::certificateImportArguments(const QString &password, const QString &filePath)
{
    return { QStringLiteral("-f"), QStringLiteral("-importpfx"), QStringLiteral("-p"), password,
             QDir::toNativeSeparators(filePath), QStringLiteral("NoExport") };
}

Ikev2Protocol::Ikev2Protocol(const QJsonObject &configuration, QObject *parent)
    : VpnProtocol(configuration, parent),
      m_ikev2Config(configuration.value(QLatin1String("ikev2_config_data")).toObject())
{
    setOptions(defaultOptions());
    QMutexLocker locker(&g_callbackMutex);
    g_callbackTarget = this;
}

Ikev2Protocol::~Ikev2Protocol()
{
    {
        QMutexLocker locker(&g_callbackMutex);
        if (g_callbackTarget == this)
            g_callbackTarget = nullptr;
    }
    qDebug() << "IpsecProtocol::~IpsecProtocol()";
    m_certificateFile.remove();
    setConnectionState(Vpn::Disconnecting);
    if (!hangUp()) {
        qDebug() << "We don't disconnect";
        setConnectionState(Vpn::Error);
    } else {
        setConnectionState(Vpn::Disconnected);
    }
}

void Ikev2Protocol::setOptions(const Options &options)
{
    m_options = options;
    if (!m_options.remoteAccess)
        m_options.remoteAccess = std::make_shared<IpcRemoteAccess>();
    if (m_options.temporaryFolder.isEmpty())
        m_options.temporaryFolder = QDir::tempPath();
}

ErrorCode Ikev2Protocol::start()
{
    const quint64 attempt = ++m_attempt;
    const QString host = m_ikev2Config.value(QLatin1String("hostName")).toString();
    if (host.size() > platform::RemoteAccessEntry::kMaxPhoneNumberLength) {
        qWarning() << "IKEv2 server name is longer than the entry can hold";
        setLastError(ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }

    setConnectionState(Vpn::Connecting);
    const ErrorCode imported = importCertificate(m_ikev2Config.value(QLatin1String("password")).toString());
    if (attempt != m_attempt)
        return ErrorCode::NoError; // stopped while the import ran: the stop has reported
    if (imported != ErrorCode::NoError) {
        failAttempt(imported);
        return imported;
    }

    if (hangUp())
        qDebug() << "VPN was disconnected";
    if (m_options.remoteAccess->deleteEntry(entryName()) == 0)
        qDebug() << "VPN was deleted";
    if (!createEntry(entryName(), host))
        qDebug() << "Can't create the VPN connect";

    platform::DialParameters parameters;
    parameters.entryName = entryName();
    // The dial ends by the system's answer or by this time-out.
    startTimeoutTimer();
    const std::uint32_t result = m_options.remoteAccess->dial(parameters, &Ikev2Protocol::onDialEvent, &m_connection);
    if (result != 0) {
        qDebug() << "We can't connect to VPN" << result;
        // A refused dial still holds a handle the system wants back.
        if (m_connection != 0)
            m_options.remoteAccess->hangUp(m_connection);
        m_connection = 0;
        failAttempt(ErrorCode::InternalError);
        return ErrorCode::InternalError;
    }
    return ErrorCode::NoError;
}

ErrorCode Ikev2Protocol::importCertificate(const QString &password)
{
    const QByteArray certificate = QByteArray::fromBase64Encoding(
        m_ikev2Config.value(QLatin1String("cert")).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                                       .decoded;
    if (certificate.isEmpty()) {
        qWarning() << "IKEv2 configuration holds no client certificate";
        return ErrorCode::InternalError;
    }
    if (!m_certificateFile.write(m_options.temporaryFolder, certificate)) {
        qWarning() << "Can't write the client certificate for its import";
        return ErrorCode::InternalError;
    }

    const QSharedPointer<IpcProcessInterfaceReplica> process = IpcClient::CreatePrivilegedProcess();
    if (!process) {
        m_certificateFile.remove();
        return ErrorCode::CorvelServiceConnectionFailed;
    }
    if (!process->waitForSource(m_options.waits.processReplicaMs) || !process->isReplicaValid()) {
        qWarning() << "IpcProcess replica is not connected!";
        m_certificateFile.remove();
        return ErrorCode::CorvelServiceConnectionFailed;
    }
    const ImportAnswer answer = runImport(*process, password);
    // The key has no business on disk once the service answered, nor after
    // it failed to within the wait.
    m_certificateFile.remove();
    switch (answer) {
    case ImportAnswer::Finished:
        return ErrorCode::NoError;
    case ImportAnswer::Failed:
        qWarning() << "The client certificate was not imported";
        return ErrorCode::InternalError;
    case ImportAnswer::None:
        qWarning() << "The certificate import did not answer in time";
        return ErrorCode::NoError; // the dial tells whether the import took
    }
    return ErrorCode::NoError;
}

Ikev2Protocol::ImportAnswer Ikev2Protocol::runImport(IpcProcessInterfaceReplica &process, const QString &password)
{
    ImportAnswer answer = ImportAnswer::None;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&process, &IpcProcessInterfaceReplica::finished, &loop,
            [&](int exitCode, QProcess::ExitStatus exitStatus) {
                answer = exitStatus == QProcess::NormalExit && exitCode == 0 ? ImportAnswer::Finished
                                                                              : ImportAnswer::Failed;
                loop.quit();
            });
    connect(&process, &IpcProcessInterfaceReplica::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        qDebug() << "Certificate import error" << error;
        answer = ImportAnswer::Failed;
        loop.quit();
    });
    process.setProgram(kCertificateImportProgramId);
    process.setArguments(certificateImportArguments(password, m_certificateFile.path()));
    process.start();
    deadline.start(m_options.waits.importAnswerMs);
    m_importWait = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return answer;
}

void Ikev2Protocol::failAttempt(ErrorCode error)
{
    stopTimeoutTimer();
    m_certificateFile.remove();
    setLastError(error);
}

bool Ikev2Protocol::hangUp()
{
    if (m_connection != 0) {
        const std::uint32_t result = m_options.remoteAccess->hangUp(m_connection);
        qDebug() << "Hang-up of the dial:" << result;
        if (result != 0)
            return false;
        m_connection = 0;
    }
    QThread::msleep(m_options.waits.hangUpPauseMs);
    return true;
}

bool Ikev2Protocol::createEntry(const QString &name, const QString &host)
{
    platform::RemoteAccess &remoteAccess = *m_options.remoteAccess;
    if (remoteAccess.validateEntryName(name) != 0)
        return false;

    using namespace platform::entryvalue;
    platform::RemoteAccessEntry entry;
    entry.size = remoteAccess.entryRecordSize();
    entry.type = kTypeVpn;
    entry.redialCount = 1;
    entry.redialPause = 60;
    entry.netProtocols = kNetProtocolsIpAndIpv6;
    entry.encryptionType = kEncryptionRequired;
    entry.localPhoneNumber = host;
    entry.deviceType = QStringLiteral("vpn");
    entry.options2 |= kOption2RequireMachineCertificates;
    entry.options = kOptionRemoteDefaultGateway | kOptionRequireDataEncryption;
    entry.vpnStrategy = kStrategyIkev2Only;
    return remoteAccess.setEntryProperties(name, entry) == 0;
}

void Ikev2Protocol::stop()
{
    ++m_attempt;
    if (m_importWait)
        m_importWait->quit();
    stopTimeoutTimer();
    m_certificateFile.remove();
    setConnectionState(Vpn::Disconnecting);
    if (hangUp()) {
        setConnectionState(Vpn::Disconnected);
    } else {
        qDebug() << "We don't disconnect";
        setConnectionState(Vpn::Error);
    }
}

void Ikev2Protocol::onTimeout()
{
    qDebug() << "Timeout";
    emit timeoutTimerEvent();
    // A dial the system never finished is hung up and the attempt fails,
    // rather than be reported as an orderly disconnect.
    if (!hangUp())
        qDebug() << "We don't disconnect";
    setLastError(ErrorCode::InternalError);
}

void Ikev2Protocol::onDialEvent(std::uint32_t, std::uint32_t state, std::uint32_t error)
{
    QMutexLocker locker(&g_callbackMutex);
    Ikev2Protocol *target = g_callbackTarget;
    if (!target)
        return;
    // Queued onto the protocol's thread; dropped by Qt if the object goes
    // before the event runs.
    QMetaObject::invokeMethod(
        target, [target, state, error] { target->newConnectionStateEventReceived(state, error); },
        Qt::QueuedConnection);
}

void Ikev2Protocol::newConnectionStateEventReceived(std::uint32_t state, std::uint32_t error)
{
    qDebug() << "Receive the new event " << state;
    // What is left of a dial already hung up changes nothing.
    if (m_connection == 0)
        return;

    using namespace platform::dialstate;
    if (state <= kAuthenticate || state == kAuthRetry) {
        setConnectionState(Vpn::Preparing);
    } else if (state == kAuthNotify) {
        if (error != 0) {
            qDebug() << "have error" << error;
            stopTimeoutTimer();
            setConnectionState(Vpn::Disconnected);
        } else {
            qDebug() << "RASCS_AuthNotify but no error" << error;
        }
    } else if ((state >= 8 && state <= 12) || (state >= 15 && state <= 23)
               || (state >= kInteractive && state < kPasswordExpired)) {
        qDebug() << "Ikev2Protocol::newConnectionStateEventReceived" << __LINE__;
    } else if (state == kPasswordExpired) {
        stopTimeoutTimer();
        setConnectionState(Vpn::Error);
        qDebug() << "Ikev2Protocol::newConnectionStateEventReceived" << __LINE__;
    } else if (state == kConnected) {
        stopTimeoutTimer();
        setConnectionState(Vpn::Connected);
    } else if (state == kDisconnected) {
        stopTimeoutTimer();
        setConnectionState(Vpn::Disconnected);
    }
}

} // namespace corvel
