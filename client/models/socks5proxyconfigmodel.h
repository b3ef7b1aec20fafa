/*
 * Carries the SOCKS5 account between its protocol config and the base class, which keeps it while
 * a page shows it.
 */
#pragma once

#include "client/models/proxyaccountconfigmodel.h"
#include "common/model/socks5proxyprotocolconfig.h"

namespace corvel {

// The SOCKS5 proxy container's account.
class Socks5ProxyConfigModel : public ProxyAccountConfigModel
{
    Q_OBJECT
public:
    explicit Socks5ProxyConfigModel(QObject *parent = nullptr) : ProxyAccountConfigModel(QString(), parent) {}

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::Socks5ProxyProtocolConfig &protocolConfig)
    {
        loadAccount(container, protocolConfig);
    }
    corvel::Socks5ProxyProtocolConfig getProtocolConfig() const
    {
        Socks5ProxyProtocolConfig config;
        // Assigning through the base reference fills in the account part; anything else in the
        // config keeps its default-constructed value.
        static_cast<ProxyAccountSettings &>(config) = account();
        return config;
    }
};

} // namespace corvel
