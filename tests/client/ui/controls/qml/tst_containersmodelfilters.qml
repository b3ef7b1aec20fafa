import QtQuick
import QtTest
import SortFilterProxyModel 0.2
import ContainersModelFilters 1.0

// The four filter sets over the containers of a server with Cwg, OpenVpn,
// Cloak and Xray (protocols) and Dns and Sftp (services) installed.
Item {
    SortFilterProxyModel {
        id: proxy
        sourceModel: InstalledContainersModel
    }

    TestCase {
        name: "ContainersModelFilters"

        function test_filterSets_data() {
            return [
                // Protocols that are installed or may be installed: not Cwg, Cloak or
                // ShadowSocks unless installed; SSXray is neither protocol nor service.
                { tag: "protocols, write access", filters: ContainersModelFilters.getWriteAccessProtocolsListFilters(),
                  rows: [1, 2, 3, 4, 5, 7, 8] },
                { tag: "protocols, read access", filters: ContainersModelFilters.getReadAccessProtocolsListFilters(),
                  rows: [1, 4, 5, 8] },
                { tag: "services, write access", filters: ContainersModelFilters.getWriteAccessServicesListFilters(),
                  rows: [10, 11, 12, 13, 14, 15, 16] },
                { tag: "services, read access", filters: ContainersModelFilters.getReadAccessServicesListFilters(),
                  rows: [11, 12] }
            ]
        }

        function test_filterSets(row) {
            proxy.filters = row.filters
            const kept = []
            for (let i = 0; i < proxy.count; ++i)
                kept.push(proxy.mapToSource(i))
            compare(kept, row.rows)
        }

        // Two lists may use one set at once.
        function test_setsAreShared() {
            const other = Qt.createQmlObject('import SortFilterProxyModel 0.2; SortFilterProxyModel {}', this)
            other.sourceModel = InstalledContainersModel
            other.filters = ContainersModelFilters.getReadAccessServicesListFilters()
            proxy.filters = ContainersModelFilters.getReadAccessServicesListFilters()
            compare(other.count, 2)
            compare(proxy.count, 2)
            other.destroy()
        }
    }
}
