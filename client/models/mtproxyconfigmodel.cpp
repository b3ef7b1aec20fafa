/*
 * Sets up the shared messenger proxy model for MTProxy and routes its two ways of loading, typed
 * and JSON, to the base class.
 */
#include "client/models/mtproxyconfigmodel.h"

#include "client/models/proxyfieldtext.h"

namespace corvel {

// Values go in MessengerProxyKind's field order: 19 workers at most, no defaults on a typed load,
// tag cleaned on a JSON load.
MtProxyConfigModel::MtProxyConfigModel(QObject *parent)
    : MessengerProxyConfigModelOf({ "mtproxy", 19, false, true }, parent)
{
}

void MtProxyConfigModel::updateModel(DockerContainer container, const MtProxyProtocolConfig &protocolConfig)
{
    loadSettings(container, protocolConfig);
}

void MtProxyConfigModel::updateModel(const QJsonObject &config)
{
    loadContainerJson(config);
}

MtProxyProtocolConfig MtProxyConfigModel::getProtocolConfig() const
{
    return m_config;
}

QString MtProxyConfigModel::normalizeFakeTlsDomainInput(const QString &input) const
{
    return proxyfieldtext::normalizeFakeTlsDomainInput(input);
}

} // namespace corvel
