import QtQuick
import QtQuick.Controls
import QtTest
import ConnectionState 1.0
import ContainerProps 1.0
import ProtocolEnum 1.0
import ProtocolProps 1.0
import UpdateState 1.0
import PageEnum 1.0
import MtProxyConfig 1.0 as MtProxyConfig
import TelemtConfig 1.0 as TelemtConfig

Item {
    id: root
    width: 400
    height: 200

    TextField {
        id: mtProxyHostField
        maximumLength: 253
        validator: MtProxyConfig.PublicHostInputValidator {}
    }

    TextField {
        id: telemtHostField
        y: 60
        maximumLength: 253
        validator: TelemtConfig.PublicHostInputValidator {}
    }

    TestCase {
        name: "Registrations"
        when: windowShown

        function test_enumerations_data() {
            return [
                { tag: "ProtocolEnum", value: ProtocolEnum.Xray, expected: 5 },
                { tag: "TransportProto", value: TransportProto.Tcp, expected: 1 },
                { tag: "ServiceType", value: ServiceType.Vpn, expected: 1 },
                { tag: "ConnectionState", value: ConnectionState.Connected, expected: 4 },
                { tag: "UpdateState", value: UpdateState.DownloadError, expected: 3 },
                { tag: "PageEnum home", value: PageEnum.PageHome, expected: 1 },
                { tag: "PageEnum update", value: PageEnum.PageUpdate, expected: 71 }
            ]
        }

        function test_enumerations(row) {
            compare(row.value, row.expected)
        }

        function test_onlyEnums_data() {
            return [
                { tag: "ProtocolEnum", module: "ProtocolEnum", type: "ProtocolEnum" },
                { tag: "TransportProto", module: "ProtocolEnum", type: "TransportProto" },
                { tag: "ServiceType", module: "ProtocolEnum", type: "ServiceType" },
                { tag: "ConnectionState", module: "ConnectionState", type: "ConnectionState" },
                { tag: "UpdateState", module: "UpdateState", type: "UpdateState" },
                { tag: "PageEnum", module: "PageEnum", type: "PageEnum" }
            ]
        }

        function test_onlyEnums(row) {
            let message = ""
            try {
                Qt.createQmlObject("import " + row.module + " 1.0\n" + row.type + " {}", root, row.tag)
            } catch (error) {
                message = JSON.stringify(error.qmlErrors)
            }
            verify(message.indexOf("Error: only enums") >= 0, message)
        }

        function test_sortFilterTypes() {
            const proxy = Qt.createQmlObject(`import QtQuick
                import SortFilterProxyModel 0.2
                SortFilterProxyModel {
                    sourceModel: ListModel { ListElement { name: "b" } ListElement { name: "a" } ListElement { name: "c" } }
                    filters: [
                        ValueFilter { roleName: "name"; value: "c"; inverted: true },
                        AnyOf {}, AllOf {},
                        RegExpFilter { roleName: "name"; pattern: "[AB]"; caseSensitivity: Qt.CaseInsensitive }
                    ]
                    sorters: RoleSorter { roleName: "name" }
                }`, root, "sortFilterTypes")
            compare(proxy.count, 2)
            compare(proxy.mapToSource(0), 1)
            proxy.destroy()
        }

        // The camera reader is creatable and inert here: it never reports a code.
        function test_qrCodeReader() {
            const reader = Qt.createQmlObject(`import QRCodeReader 1.0
                QRCodeReader { property int codes: 0; onCodeReaded: codes++ }`, root, "qrCodeReader")
            reader.setCameraSize(Qt.rect(0, 0, 640, 480))
            reader.startReading()
            reader.stopReading()
            compare(reader.codes, 0)
            reader.destroy()
        }

        function test_singletons() {
            verify(ContainerProps.isUnsupportedContainer(5))
            verify(!ContainerProps.isUnsupportedContainer(8))
            compare(ContainerProps.defaultProtocol(8), ProtocolEnum.Xray)
            verify(typeof ProtocolProps === "object" && ProtocolProps !== null)
        }

        // The picker makes its own list, and lists nothing on this platform.
        function test_installedAppsModel() {
            const picker = Qt.createQmlObject(`import InstalledAppsModel 1.0
                InstalledAppsModel {}`, root, "installedApps")
            picker.updateModel()
            compare(picker.rowCount(), 0)
            picker.destroy()
        }

        function test_publicHostField_data() {
            return [
                { tag: "MtProxyConfig", field: mtProxyHostField },
                { tag: "TelemtConfig", field: telemtHostField }
            ]
        }

        // Typing a fourth digit with no dot is refused keystroke by keystroke.
        function test_publicHostField(row) {
            row.field.text = ""
            row.field.forceActiveFocus()
            verify(row.field.activeFocus)
            for (const key of ["1", "2", "3", "4"])
                keyClick(key)
            compare(row.field.text, "123")
            keyClick(".")
            keyClick("4")
            compare(row.field.text, "123.4")
            keyClick(" ")
            compare(row.field.text, "123.4")
        }
    }
}
