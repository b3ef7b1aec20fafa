/*
 * Declares a controller that holds one socket to the daemon, the connection state and at most one
 * outstanding shutdown id and one logs callback. Replies arrive through the socket's signals, so
 * apart from deactivateAndConfirm(), which runs its own event loop, the requests return before
 * their answers.
 */
#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QTimer>

#include "client/connection/controllerimpl.h"
#include "common/ipc/daemonpipe.h"

namespace corvel {

// The client's end of the tunnel daemon's pipe: newline-framed JSON requests
// and replies. Nothing in the program builds one yet; it defines the client
// side of the protocol the service answers.
class LocalSocketController : public ControllerImpl
{
    Q_OBJECT

public:
    // Each attempt enters connecting, the first status reply makes it ready, and a lost pipe or
    // used-up retries lead to error.
    enum State { StateInitializing = 0, StateConnecting = 1, StateReady = 2, StateError = 3 };

    static constexpr int kRetryPauseMs = 500;
    // Retries after the first attempt, so up to 11 attempts in all.
    static constexpr int kMaxRetries = 10;
    static constexpr int kMaxConfirmTimeoutMs = 5000;

    explicit LocalSocketController(QObject *parent = nullptr);
    ~LocalSocketController() override;

    // Takes effect at the next connection attempt; an open socket stays as it is.
    void setPipeName(const QString &name) { m_pipeName = name; }
    void setRetryPauseMs(int pauseMs) { m_retryPauseMs = pauseMs; }
    State state() const { return m_state; }
    QString pendingRequestId() const { return m_pendingRequestId; }

    void initialize() override;
    void activate(const QJsonObject &configuration) override;
    void deactivate() override;
    bool confirmedShutdownSupported() const override { return m_confirmedShutdownSupported; }
    bool deactivateAndConfirm(int timeoutMs) override;
    void checkStatus() override;
    void getBackendLogs(std::function<void(const QString &)> &&callback) override;
    void cleanupBackendLogs() override;

    // The "activate" request for a run-time connection configuration.
    static QJsonObject activateRequest(const QJsonObject &configuration);

signals:
    // Emitted for the answer that matches the pending id; deactivateAndConfirm() waits on it.
    void shutdownReply(const QString &requestId, bool complete);

private:
    void connectToDaemon();
    void errorOccurred(QLocalSocket::LocalSocketError error);
    void readData();
    void parseCommand(const QByteArray &line);
    void parseReadyReply(const QString &type, const QJsonObject &reply, const QByteArray &line);
    void parseStatusWhileConnecting(const QJsonObject &reply);
    void parseStatus(const QJsonObject &reply);
    void parseDeactivated(const QJsonObject &reply);
    void parseBackendFailure(const QJsonObject &reply);
    void write(const QJsonObject &request);
    void completeLogsCallback(const QString &logs);

    State m_state = StateInitializing;
    // Owned through its QObject parent, this controller.
    QLocalSocket *m_socket;
    // Bytes received after the last newline, the start of a reply still arriving.
    QByteArray m_buffer;
    QString m_deviceIpv4;
    bool m_confirmedShutdownSupported = false;
    bool m_confirmationInProgress = false;
    // Empty when no request is outstanding; kept after a timeout so a late answer still matches.
    QString m_pendingRequestId;
    // Stays true until the next activate(), even if the pipe is lost.
    bool m_shutdownConfirmed = false;
    std::function<void(const QString &)> m_logsCallback;
    QTimer m_reconnectTimer;
    int m_connectAttempts = 0;

    QString m_pipeName = daemonPipeName();
    int m_retryPauseMs = kRetryPauseMs;
};

} // namespace corvel
