#include <QTest>

#include "tests/doubles/platform/devices/statefiledevicelayer.h"
#include "tools/owned-tap/adapterclassification.h"

using namespace corvel;
using namespace corvel::ownedtap;
using namespace corvel::platform;

// The tool's wait loops re-scan up to 50 times, 100 ms apart: one full scan
// and classification of the largest machine must stay far below that.
class BenchAdapterScan : public QObject
{
    Q_OBJECT

private slots:
    void scanAndClassify4096Devices()
    {
        const WideText lease = u"0123456789abcdef0123456789abcdef";
        std::vector<FakeDevice> devices;
        for (int i = 0; i < 4096; ++i) {
            FakeDevice device;
            const std::string number = std::to_string(i);
            device.instanceId = u"PCI\\VEN_10EC&DEV_8168\\4&" + widen(number);
            device.properties[DeviceProperty::FriendlyName] = {
                device_type::RegistryString, StateFileDeviceLayer::text(u"Realtek PCIe GbE #" + widen(number))};
            device.properties[DeviceProperty::HardwareIds] = {
                device_type::RegistryMultiString,
                StateFileDeviceLayer::multiText({u"PCI\\VEN_10EC&DEV_8168&SUBSYS_1", u"PCI\\VEN_10EC&DEV_8168"})};
            device.properties[DeviceProperty::Driver] = {device_type::RegistryString,
                                                         StateFileDeviceLayer::text(u"{4d36e972}\\" + widen(number))};
            device.driverValues["NetCfgInstanceId"] = {
                device_type::RegistryString, StateFileDeviceLayer::text(u"{11111111-2222-3333-4444-555555555555}")};
            devices.push_back(device);
        }
        FakeDevice &owned = devices.back();
        owned.instanceId = u"ROOT\\NET\\0000";
        owned.properties[DeviceProperty::FriendlyName].bytes = StateFileDeviceLayer::text(ownedAdapterName(lease));
        owned.properties[DeviceProperty::HardwareIds].bytes = StateFileDeviceLayer::multiText({u"root\\tap0901"});
        owned.leaseMarker = TypedBytes{device_type::PropertyString, StateFileDeviceLayer::text(lease)};
        StateFileDeviceLayer layer;
        layer.addDevices(devices);

        OwnerRecord record;
        record.phase = OwnerPhase::Owned;
        record.identity = ownerIdentity;
        record.leaseId = lease;
        record.instanceId = owned.instanceId;
        record.adapterGuid = u"{11111111-2222-3333-4444-555555555555}";
        // Every other device shares the GUID in this worst case for candidates,
        // so point the owned one at its own.
        layer.findDevice(owned.instanceId)->driverValues["NetCfgInstanceId"].bytes =
            StateFileDeviceLayer::text(u"{6B1F0C2A-0000-4000-8000-000000000001}");
        record.adapterGuid = u"{6B1F0C2A-0000-4000-8000-000000000001}";

        OwnedAdapterLocation located;
        QElapsedTimer timer;
        timer.start();
        int scans = 0;
        QBENCHMARK {
            located = locateOwnedAdapter(record, scanNetAdapters(layer));
            ++scans;
        }
        qInfo("per scan and classification of 4096 devices: %.2f ms", double(timer.nsecsElapsed()) / 1e6 / scans);
        QCOMPARE(int(located.adapterClass), int(OwnedAdapterClass::Owned));
        QCOMPARE(located.index, std::size_t(4095));
    }
};

QTEST_GUILESS_MAIN(BenchAdapterScan)
#include "bench_adapterscan.moc"
