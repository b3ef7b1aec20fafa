/*
 * Joins the header's fixed folder prefix and volume suffix with a container's name, so a
 * container's build folder and data volume both follow from that one name.
 */
#include "client/remotehost/scriptlib/serverlayout.h"

#include "common/core/containerprops.h"
#include "common/model/serverconfig.h"

namespace corvel::ServerLayout {

QString dnsResolverAddress()
{
    return QString::fromLatin1(kFamilyResolverAddress);
}

QString buildFolder(DockerContainer container)
{
    return QString::fromLatin1(kProductFolder) + "/" + ContainerProps::containerToString(container);
}

QString dataVolume(DockerContainer container)
{
    return ContainerProps::containerToString(container) + QString::fromLatin1(kDataVolumeSuffix);
}

} // namespace corvel::ServerLayout
