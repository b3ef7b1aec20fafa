/*
 * Binds the Telemt config type to the shared messenger proxy model: the loads and the setters
 * forward to inherited methods, each setter naming the role it changes.
 */
#include "client/models/telemtconfigmodel.h"

namespace corvel {

TelemtConfigModel::TelemtConfigModel(QObject *parent)
    : MessengerProxyConfigModelOf({ "telemt", 32, true, false }, parent)
{
}

void TelemtConfigModel::updateModel(DockerContainer container, const TelemtProtocolConfig &protocolConfig)
{
    loadSettings(container, protocolConfig);
}

void TelemtConfigModel::updateModel(const QJsonObject &config)
{
    loadContainerJson(config);
}

TelemtProtocolConfig TelemtConfigModel::getProtocolConfig() const
{
    // The caller gets a copy, so later edits in the model do not reach it.
    return m_config;
}

void TelemtConfigModel::setMaskEnabled(bool enabled) { setRole(MaskEnabledRole, enabled); }
void TelemtConfigModel::setUseMiddleProxy(bool enabled) { setRole(UseMiddleProxyRole, enabled); }
void TelemtConfigModel::setTlsEmulation(bool enabled) { setRole(TlsEmulationRole, enabled); }
void TelemtConfigModel::setUserName(const QString &name) { setRole(UserNameRole, name); }

} // namespace corvel
