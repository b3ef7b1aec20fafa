#pragma once

#include "client/models/messengerproxyconfigmodel.h"
#include "common/model/telemtprotocolconfig.h"

namespace corvel {

// The Telemt container's settings on the service settings page: MTProxy's
// settings and four of its own (masking, middle proxy, TLS emulation, user).
class TelemtConfigModel : public MessengerProxyConfigModelOf<TelemtProtocolConfig>
{
    Q_OBJECT
public:
    explicit TelemtConfigModel(QObject *parent = nullptr);

public slots:
    // Both loads fill empty fields with their defaults; the tag stays as read.
    void updateModel(DockerContainer container, const TelemtProtocolConfig &protocolConfig);
    void updateModel(const QJsonObject &config);
    TelemtProtocolConfig getProtocolConfig() const;

    void setMaskEnabled(bool enabled);
    void setUseMiddleProxy(bool enabled);
    void setTlsEmulation(bool enabled);
    void setUserName(const QString &name);
};

} // namespace corvel
