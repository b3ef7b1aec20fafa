#pragma once

#include "client/models/proxyaccountconfigmodel.h"
#include "common/model/sftpprotocolconfig.h"

namespace corvel {

// The SFTP container's account; an empty user name stands for "sftp_user",
// the name the container is set up with.
class SftpConfigModel : public ProxyAccountConfigModel
{
    Q_OBJECT
public:
    static constexpr const char *kDefaultUserName = "sftp_user";

    explicit SftpConfigModel(QObject *parent = nullptr)
        : ProxyAccountConfigModel(QString::fromLatin1(kDefaultUserName), parent)
    {
    }

public slots:
    void updateModel(corvel::DockerContainer container, const corvel::SftpProtocolConfig &protocolConfig)
    {
        loadAccount(container, protocolConfig);
    }
    corvel::SftpProtocolConfig getProtocolConfig() const
    {
        SftpProtocolConfig config;
        static_cast<ProxyAccountSettings &>(config) = account();
        return config;
    }
};

} // namespace corvel
