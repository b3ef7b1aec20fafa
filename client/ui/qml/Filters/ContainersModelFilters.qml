pragma Singleton

import QtQuick
import SortFilterProxyModel 0.2

// The filter sets of the protocol and service lists over the containers
// model: what a user with full access may see (installed or installable)
// and what a user with connection access only sees (installed).
QtObject {
    readonly property ValueFilter vpnContainer: ValueFilter {
        roleName: "isVpnContainer"
        value: true
    }
    readonly property ValueFilter serviceContainer: ValueFilter {
        roleName: "isServiceContainer"
        value: true
    }
    readonly property ValueFilter installed: ValueFilter {
        roleName: "isInstalled"
        value: true
    }
    readonly property AnyOf installedOrInstallable: AnyOf {
        ValueFilter {
            roleName: "isInstalled"
            value: true
        }
        ValueFilter {
            roleName: "isInstallationAllowed"
            value: true
        }
    }

    function getWriteAccessProtocolsListFilters() {
        return [vpnContainer, installedOrInstallable]
    }

    function getReadAccessProtocolsListFilters() {
        return [vpnContainer, installed]
    }

    function getWriteAccessServicesListFilters() {
        return [serviceContainer]
    }

    function getReadAccessServicesListFilters() {
        return [serviceContainer, installed]
    }
}
