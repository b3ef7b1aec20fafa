#pragma once

#include "client/models/messengerproxyconfigmodel.h"
#include "common/model/mtproxyprotocolconfig.h"

namespace corvel {

// The MTProxy container's settings on the service settings page.
class MtProxyConfigModel : public MessengerProxyConfigModelOf<MtProxyProtocolConfig>
{
    Q_OBJECT
public:
    explicit MtProxyConfigModel(QObject *parent = nullptr);

public slots:
    // Takes the settings as they are.
    void updateModel(DockerContainer container, const MtProxyProtocolConfig &protocolConfig);
    // Fills empty fields with their defaults and drops a tag that cleaning
    // cannot make valid.
    void updateModel(const QJsonObject &config);
    MtProxyProtocolConfig getProtocolConfig() const;
    QString normalizeFakeTlsDomainInput(const QString &input) const;
};

} // namespace corvel
