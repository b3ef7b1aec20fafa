/*
 * Sorts the keys of a site map: IPv4 addresses and subnets can be routed at once, other address
 * families are dropped, and names are kept for look-up.
 */
#include "client/connection/sitelist.h"

#include <QHostAddress>

#include "common/settings/secureappsettingsrepository.h"
#include "common/utils/networkutilities.h"

namespace corvel {

SiteList SiteList::from(const QVariantMap &sites)
{
    SiteList list;
    for (auto it = sites.cbegin(); it != sites.cend(); ++it) {
        if (NetworkUtilities::isIpv4AddressOrSubnet(it.key())) {
            list.addresses << it.key();
            continue;
        }
        // An address of another family is no name to look up either.
        if (!QHostAddress(it.key()).isNull())
            continue;
        // Addresses stored with a name are routable already, yet the name is still listed for a
        // new look-up.
        for (const QString &address : stringListFromVariant(it.value())) {
            if (NetworkUtilities::isIpv4AddressOrSubnet(address))
                list.addresses << address;
        }
        list.hosts << it.key();
    }
    list.addresses.removeDuplicates();
    return list;
}

} // namespace corvel
