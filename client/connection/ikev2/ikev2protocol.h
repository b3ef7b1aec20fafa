#pragma once

#include <QEventLoop>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "client/connection/ikev2/clientcertificatefile.h"
#include "client/connection/protocol/vpnprotocol.h"
#include "platform/remoteaccess/remoteaccess.h"

class IpcProcessInterfaceReplica;

namespace corvel {

// The tunnel protocol of the IPsec container: the system's own IKEv2 client.
// The service imports the client certificate into the machine's store, a
// phone-book entry is written for the server and dialled, and the dial's
// progress arrives through a callback on a thread of the system's own, which
// is queued onto this object's thread.
class Ikev2Protocol : public VpnProtocol
{
    Q_OBJECT
public:
    // How long the worker thread blocks; tests shorten them.
    struct Waits
    {
        int processReplicaMs = 30000; // for the certificate import's process
        int importAnswerMs = 30000;   // for the import to finish or fail
        int hangUpPauseMs = 3000;     // after every hang-up, for the system to let go
    };

    struct Options
    {
        Waits waits;
        std::shared_ptr<platform::RemoteAccess> remoteAccess; // null: the service's, over IPC
        QString temporaryFolder; // empty: the system's temporary folder
    };

    // The service's number for the certificate utility.
    static constexpr int kCertificateImportProgramId = 4;
    static QString entryName() { return QStringLiteral("KestrelYard IKEv2"); }

    // What every protocol made from now on starts with.
    static Options defaultOptions();
    static void setDefaultOptions(const Options &options);

    // The certificate utility's arguments for importing the file.
    static QStringList certificateImportArguments(const QString &password, const QString &filePath);

    explicit Ikev2Protocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~Ikev2Protocol() override;

    void setOptions(const Options &options);

    ErrorCode start() override;
    void stop() override;

    // Hangs up the dial, if any, then pauses; false when the hang-up failed.
    bool hangUp();
    bool createEntry(const QString &name, const QString &host);

    // The certificate file of the running attempt; empty when there is none.
    QString certificateFilePath() const { return m_certificateFile.path(); }
    platform::ConnectionHandle connectionHandle() const { return m_connection; }

public slots:
    void onTimeout() override;

private:
    enum class ImportAnswer { Finished, Failed, None };

    static void onDialEvent(std::uint32_t message, std::uint32_t state, std::uint32_t error);
    void newConnectionStateEventReceived(std::uint32_t state, std::uint32_t error);
    // Has the service import the certificate file and waits for its answer.
    ErrorCode importCertificate(const QString &password);
    ImportAnswer runImport(IpcProcessInterfaceReplica &process, const QString &password);
    void failAttempt(ErrorCode error);

    QJsonObject m_ikev2Config;
    Options m_options;
    ClientCertificateFile m_certificateFile;
    platform::ConnectionHandle m_connection = 0;
    // The wait for the import's answer, which a stop ends early.
    QPointer<QEventLoop> m_importWait;
    quint64 m_attempt = 0;
};

} // namespace corvel
