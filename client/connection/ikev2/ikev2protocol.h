#pragma once

#include <QJsonObject>

#include <memory>

#include "client/connection/ikev2/ikev2connections.h"
#include "client/connection/protocol/vpnprotocol.h"

namespace corvel {

// The tunnel protocol of the IPsec container: one IKEv2 connection that the
// service makes in its IKE daemon with the server and the client's
// certificate. The connection's states arrive from the service and are
// queued onto this object's thread.
class Ikev2Protocol : public VpnProtocol
{
    Q_OBJECT
public:
    struct Options
    {
        std::shared_ptr<Ikev2Connections> connections; // null: the service's, over IPC
    };

    // What every protocol made from now on starts with.
    static Options defaultOptions();
    static void setDefaultOptions(const Options &options);

    explicit Ikev2Protocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~Ikev2Protocol() override;

    void setOptions(const Options &options);

    ErrorCode start() override;
    void stop() override;

    // The service's number of the running connection; 0 when there is none.
    quint64 connectionId() const { return m_connection; }

public slots:
    void onTimeout() override;

private:
    class StateRelay;

    // Ends the running connection, if any; false when the service did not.
    bool disconnectFromServer();
    void onStateChanged(quint64 connection, platform::IkeConnectionState state, platform::IkeConnectionEnd end);
    void failAttempt(ErrorCode error);

    QJsonObject m_ikev2Config;
    Options m_options;
    quint64 m_connection = 0;
    // Reaches this object from the thread a state arrives on, until it goes.
    std::shared_ptr<StateRelay> m_relay;
};

} // namespace corvel
