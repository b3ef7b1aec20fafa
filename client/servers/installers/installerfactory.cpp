/*
 * Maps a container kind to a newly allocated installer. Kinds with settings of their own to read
 * back get a subclass, the other listed kinds share InstallerBase, and three kinds get no object
 * at all, so a caller must test the result for null before using it.
 */
#include "client/servers/installers/installerfactory.h"

#include "client/servers/installers/mtproxyinstaller.h"
#include "client/servers/installers/openvpninstaller.h"
#include "client/servers/installers/sftpinstaller.h"
#include "client/servers/installers/socks5installer.h"
#include "client/servers/installers/telemtinstaller.h"
#include "client/servers/installers/torinstaller.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "client/servers/installers/xrayinstaller.h"

namespace corvel {

InstallerBase *createInstaller(DockerContainer container, QObject *parent)
{
    switch (container) {
    case DockerContainer::Cwg:
    case DockerContainer::Cwg2:
    case DockerContainer::WireGuard:
        return nullptr;
    // Qt deletes the installer together with its parent; with a null parent the caller has to
    // delete it.
    case DockerContainer::OpenVpn: return new OpenVpnInstaller(parent);
    case DockerContainer::Xray:
    case DockerContainer::SSXray: return new XrayInstaller(parent);
    case DockerContainer::TorWebSite: return new TorInstaller(parent);
    case DockerContainer::Sftp: return new SftpInstaller(parent);
    case DockerContainer::Socks5Proxy: return new Socks5Installer(parent);
    case DockerContainer::MtProxy: return new MtProxyInstaller(parent);
    case DockerContainer::Telemt: return new TelemtInstaller(parent);
    case DockerContainer::TProxy: return new TProxyInstaller(parent);
    // These kinds leave the switch for the base installer, whose extractConfigFromContainer
    // reports NoError without reading anything.
    case DockerContainer::None:
    case DockerContainer::Cloak:
    case DockerContainer::ShadowSocks:
    case DockerContainer::Ipsec:
    case DockerContainer::Dns:
        break;
    }
    return new InstallerBase(parent);
}

} // namespace corvel
