/*
 * Tests how adapters are scanned, matched against an owner record, created, changed, removed and
 * repaired, all over a fake device layer that keeps its state in a file. Data rows name a setup;
 * the test turns it into device properties or a scheduled failure, runs the routine, then compares
 * the error code or stage word and what is left behind. The device layer, record store and context
 * are rebuilt before each row, so rows share no devices or records. Some tests read the result
 * back through a second layer or a new scan instead of relying on the routine's answer.
 */
#include <QTest>

#include <cerrno>

#include "tests/doubles/platform/recordfile/scheduledrecordfile.h"
#include "tests/doubles/platform/devices/statefiledevicelayer.h"
#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/adapterdevices.h"
#include "tools/owned-tap/pendingdevice.h"
#include "stageof.h"

using namespace corvel;
using namespace corvel::ownedtap;
using namespace corvel::platform;

// The data tables carry these types in QVariant columns, so Qt must know them as meta types. The
// macro has to stand outside any namespace and ahead of the columns that use it.
Q_DECLARE_METATYPE(corvel::ownedtap::OwnerRecord)
Q_DECLARE_METATYPE(std::vector<corvel::ownedtap::AdapterEntry>)

namespace {

// A valid lease id is 32 hex digits in lower case; the rows that put it in capitals rely on that
// form being refused.
const WideText lease = u"0123456789abcdef0123456789abcdef";
const WideText otherLease = u"fedcba9876543210fedcba9876543210";
const WideText ownedGuid = u"{6B1F0C2A-0000-4000-8000-000000000001}";
const WideText ownedId = u"ROOT\\NET\\0001";

// By default this is a record with no instance id yet, whose prior list holds the id of
// foreignCard(). Pass an empty fourth argument to get a record without prior ids.
OwnerRecord record(OwnerPhase phase, WideText instanceId = {}, WideText adapterGuid = {},
                   std::vector<WideText> prior = {u"PCI\\VEN_8086&DEV_15B8\\3&1"})
{
    OwnerRecord r;
    r.phase = phase;
    r.identity = ownerIdentity;
    r.leaseId = lease;
    r.instanceId = std::move(instanceId);
    r.adapterGuid = std::move(adapterGuid);
    r.priorInstanceIds = std::move(prior);
    return r;
}

// Its instance id is the one in the default prior list of record(), so it stands for an adapter
// that was there before the lease.
AdapterEntry foreignCard()
{
    return {u"PCI\\VEN_8086&DEV_15B8\\3&1", u"{11111111-2222-3333-4444-555555555555}", u"Intel(R) Ethernet",
            {u"PCI\\VEN_8086&DEV_15B8"}, true, {}};
}

// Agrees with the owned record on every point the locate rows vary: instance id, GUID, name, TAP
// hardware id and lease marker. A row spoils one of them to show that the point is really checked.
AdapterEntry ownedDevice()
{
    return {ownedId, ownedGuid, ownedAdapterName(lease), {u"root\\tap0901"}, true, lease};
}

// Applies the change to a fresh copy, so a row shows just the field that differs from
// ownedDevice().
template<typename Change>
AdapterEntry ownedDeviceWith(Change change)
{
    AdapterEntry entry = ownedDevice();
    change(entry);
    return entry;
}

// Builds a device complete enough for a scan to call it ready: it has a driver property and a
// braced GUID in its driver values. The devices made here share one GUID, so a test that looks
// devices up by GUID must overwrite it first.
FakeDevice fakeDevice(const std::u16string &instanceId, const std::u16string &name = u"Card")
{
    FakeDevice device;
    device.instanceId = instanceId;
    device.properties[DeviceProperty::FriendlyName] = {device_type::RegistryString, StateFileDeviceLayer::text(name)};
    device.properties[DeviceProperty::HardwareIds] = {device_type::RegistryMultiString,
                                                      StateFileDeviceLayer::multiText({u"PCI\\VEN_1"})};
    device.properties[DeviceProperty::Driver] = {device_type::RegistryString,
                                                 StateFileDeviceLayer::text(u"{4d36e972}\\0000")};
    device.driverValues["NetCfgInstanceId"] = {device_type::RegistryString,
                                               StateFileDeviceLayer::text(u"{11111111-2222-3333-4444-555555555555}")};
    return device;
}

} // namespace

class TestAdapterDevices : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Goes into the file names, so a row never opens the record or device state of an earlier one.
    int m_run = 0;
    std::unique_ptr<ScheduledRecordFile> m_recordFile;
    std::unique_ptr<OwnerRecordStore> m_records;
    std::unique_ptr<StateFileDeviceLayer> m_devices;
    std::unique_ptr<DeviceContext> m_context;
    // Counts the waits a routine asked for; no real time passes.
    int m_sleeps = 0;

    // Files of all runs lie in one folder and differ by the leading number: run 3 keeps its
    // devices in "3devices.state".
    std::filesystem::path runPath(const char *name) const
    {
        return std::filesystem::path(m_dir.path().toStdString()) / (std::to_string(m_run) + name);
    }

private slots:
    // QtTest calls this before each data row as well as before tests without data. The run number
    // has to go up before the first path is made, and the context comes last because it is built
    // from the device layer and the record store.
    void init()
    {
        ++m_run;
        m_recordFile = std::make_unique<ScheduledRecordFile>(runPath("owner"));
        m_records = std::make_unique<OwnerRecordStore>(OwnerRecordStore{*m_recordFile, {}});
        m_devices = std::make_unique<StateFileDeviceLayer>(runPath("devices.state"));
        m_sleeps = 0;
        m_context.reset(new DeviceContext{*m_devices, *m_records,
                                          [this](std::chrono::milliseconds delay) {
                                              // A wait of another length fails the row, and the
                                              // comparison then leaves the lambda before the wait
                                              // is counted.
                                              QCOMPARE(delay.count(), 1000);
                                              ++m_sleeps;
                                          },
                                          nullptr});
    }

    // QtTest also runs this after a row that failed or returned early. It looks only at m_devices;
    // a second layer opened inside a test is not counted.
    void cleanup()
    {
        // Every routine releases the device sets it made, on every path.
        QCOMPARE(m_devices->openSets(), std::size_t(0));
    }

    void locate_data()
    {
        QTest::addColumn<OwnerRecord>("owner");
        QTest::addColumn<std::vector<AdapterEntry>>("entries");
        QTest::addColumn<int>("expectedClass");
        QTest::addColumn<int>("expectedIndex");
        // The classes travel as int, so the columns need no further meta type and a failed
        // comparison prints a number.
        const int noOwner = int(OwnedAdapterClass::NoOwner), prepared = int(OwnedAdapterClass::Prepared),
                  pending = int(OwnedAdapterClass::PendingDevice), owned = int(OwnedAdapterClass::Owned),
                  mismatch = int(OwnedAdapterClass::Mismatch);
        // The owned device sits at index 1 here, which is why rows that use this list and find it
        // expect 1, while rows that list the device alone expect 0.
        const auto both = std::vector<AdapterEntry>{foreignCard(), ownedDevice()};
        // Three stages of one lease: fully owned with id and GUID, preparing without an instance
        // id, and preparing with the id already stamped into the record.
        const auto ownedRecord = record(OwnerPhase::Owned, ownedId, ownedGuid);
        const auto unstamped = record(OwnerPhase::Preparing);
        const auto stamped = record(OwnerPhase::Preparing, ownedId);

        // Without a record the answer is NoOwner, even though a device with a full set of lease
        // marks is present.
        QTest::newRow("no record") << OwnerRecord() << both << noOwner << 0;
        // Only the letter case of the lease id is wrong, and that alone makes the record a
        // mismatch, although the list holds a fitting device.
        OwnerRecord invalid = unstamped;
        invalid.leaseId = u"0123456789ABCDEF0123456789ABCDEF";
        QTest::newRow("invalid record") << invalid << both << mismatch << 0;

        QTest::newRow("owned") << ownedRecord << both << owned << 1;
        OwnerRecord lowerGuid = ownedRecord;
        lowerGuid.adapterGuid = lowerCased(ownedGuid);
        QTest::newRow("owned: guid and id compare without case") << lowerGuid << both << owned << 1;
        // A GUID without braces spoils the record itself, so the well-formed device in the list
        // does not help.
        QTest::newRow("owned: guid not braced") << record(OwnerPhase::Owned, ownedId, u"6B1F0C2A") << both << mismatch << 0;
        QTest::newRow("owned: no instance id") << record(OwnerPhase::Owned, {}, ownedGuid) << both << mismatch << 0;
        // An owned device that is gone and left no marks gives NoOwner, not a mismatch, so a
        // vanished adapter does not block a new start.
        QTest::newRow("owned: device vanished") << ownedRecord << std::vector<AdapterEntry>{foreignCard()} << noOwner << 0;
        // The second device differs in instance id but carries the same lease, GUID and name. Two
        // candidates are a mismatch, even though the first fits the record exactly.
        QTest::newRow("owned: second candidate")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedDevice(), ownedDeviceWith([](AdapterEntry &e) { e.instanceId = u"ROOT\\NET\\0002"; })}
            << mismatch << 0;
        // The name is compared with case, unlike the GUID and the ids.
        QTest::newRow("owned: name differs in case")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.friendlyName = u"KY OPENVPN UDP " + lease; })}
            << mismatch << 0;
        QTest::newRow("owned: missing lease marker")
            << ownedRecord << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.leaseMarker.clear(); })}
            << mismatch << 0;
        QTest::newRow("owned: foreign lease marker")
            << ownedRecord << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.leaseMarker = otherLease; })}
            << mismatch << 0;
        QTest::newRow("owned: no TAP hardware id")
            << ownedRecord << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.hardwareIds = {u"tap0902"}; })}
            << mismatch << 0;
        QTest::newRow("owned: other guid on the instance id")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.adapterGuid = foreignCard().adapterGuid; })}
            << mismatch << 0;

        QTest::newRow("preparing: nothing yet") << unstamped << std::vector<AdapterEntry>{foreignCard()} << prepared << 0;
        QTest::newRow("preparing: its device") << unstamped << both << pending << 1;
        // The TAP id is matched without case and at any place in the list: here it is the second
        // of two.
        QTest::newRow("preparing: TAP id in upper case")
            << unstamped << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.hardwareIds = {u"PCI\\X", u"ROOT\\TAP0901"}; })}
            << pending << 0;
        QTest::newRow("preparing: two devices carry the lease")
            << unstamped
            << std::vector<AdapterEntry>{ownedDevice(), ownedDeviceWith([](AdapterEntry &e) { e.instanceId = u"ROOT\\NET\\0002"; })}
            << mismatch << 0;
        // A fitting name without the lease marker is neither pending nor ignored: it is reported
        // as a mismatch, so nothing is adopted on the name alone.
        QTest::newRow("preparing: name without lease marker")
            << unstamped << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.leaseMarker.clear(); })}
            << mismatch << 0;
        QTest::newRow("preparing: no TAP hardware id")
            << unstamped << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.hardwareIds.clear(); })}
            << mismatch << 0;
        // The id equals the default prior id except for its case. An adapter that existed before
        // the lease must not pass for the new one, whatever marks it carries.
        QTest::newRow("preparing: reused prior instance id")
            << unstamped
            << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.instanceId = u"pci\\ven_8086&dev_15b8\\3&1"; })}
            << mismatch << 0;
        // With both name and marker in capitals the device does not count as carrying the lease,
        // so the result is Prepared, as if it were absent. The search for stray markers in
        // traces() is broader and does count capitals.
        QTest::newRow("preparing: owned name in capitals does not carry")
            << unstamped
            << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) {
                   e.friendlyName = u"KY OPENVPN UDP 0123456789ABCDEF0123456789ABCDEF";
                   e.leaseMarker = u"0123456789ABCDEF0123456789ABCDEF";
               })}
            << prepared << 0;

        QTest::newRow("stamped: its device") << stamped << both << pending << 1;
        // A stamped id whose device is gone falls back to Prepared as long as nothing else carries
        // the lease; the next row puts the lease on another id and gets a mismatch.
        QTest::newRow("stamped: device gone, no trace") << stamped << std::vector<AdapterEntry>{foreignCard()} << prepared << 0;
        QTest::newRow("stamped: device gone, lease on another")
            << stamped
            << std::vector<AdapterEntry>{foreignCard(), ownedDeviceWith([](AdapterEntry &e) { e.instanceId = u"ROOT\\NET\\0009"; })}
            << mismatch << 0;
        // Here the stamped id itself is in the prior list, which makes the record contradict
        // itself.
        QTest::newRow("stamped: reused prior instance id")
            << record(OwnerPhase::Preparing, ownedId, {}, {ownedId}) << both << mismatch << 0;
        // The two ids differ only in case, so both entries answer to the stamped id and neither
        // may be picked.
        QTest::newRow("stamped: second candidate")
            << stamped
            << std::vector<AdapterEntry>{ownedDevice(), ownedDeviceWith([](AdapterEntry &e) { e.instanceId = u"root\\net\\0001"; })}
            << mismatch << 0;
        QTest::newRow("stamped: foreign lease marker")
            << stamped << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.leaseMarker = otherLease; })}
            << mismatch << 0;
        QTest::newRow("stamped: no TAP hardware id")
            << stamped << std::vector<AdapterEntry>{ownedDeviceWith([](AdapterEntry &e) { e.hardwareIds = {u"tap"}; })}
            << mismatch << 0;
        // While preparing, a GUID in the record is optional, but once it is there the device must
        // have the same one, again compared without case.
        QTest::newRow("stamped with guid: other guid")
            << record(OwnerPhase::Preparing, ownedId, foreignCard().adapterGuid) << both << mismatch << 0;
        QTest::newRow("stamped with guid: same guid in lower case")
            << record(OwnerPhase::Preparing, ownedId, lowerCased(ownedGuid)) << both << pending << 1;
    }

    void locate()
    {
        QFETCH(OwnerRecord, owner);
        QFETCH(std::vector<AdapterEntry>, entries);
        QFETCH(int, expectedClass);
        QFETCH(int, expectedIndex);
        const auto located = locateOwnedAdapter(owner, entries);
        QCOMPARE(int(located.adapterClass), expectedClass);
        // Only Owned and PendingDevice point at an entry; the index 0 in the other rows is a
        // filler and is not compared.
        if (expectedClass == int(OwnedAdapterClass::Owned) || expectedClass == int(OwnedAdapterClass::PendingDevice))
            QCOMPARE(located.index, std::size_t(expectedIndex));
    }

    // Sets two questions side by side: whether marks of any lease are present, and whether one
    // given lease left none. They are not opposites, as the rows for another lease and for an
    // invalid lease id show.
    void traces_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("leaseMarker");
        QTest::addColumn<QString>("leaseId");
        QTest::addColumn<bool>("stray");
        QTest::addColumn<bool>("noTrace");
        const QString l = QString::fromStdU16String(lease);
        QTest::newRow("nothing owned") << "Intel(R) Ethernet" << "" << l << false << true;
        QTest::newRow("owned name") << "KY OpenVPN UDP " + l << "" << l << true << false;
        QTest::newRow("owned name in capitals") << "KY OPENVPN UDP " + l.toUpper() << "" << l << true << false;
        QTest::newRow("marker in capitals") << "" << l.toUpper() << l << true << false;
        // A mark of a different lease is stray, yet the lease asked about has still left no trace,
        // so both answers are true.
        QTest::newRow("other lease") << "" << QString::fromStdU16String(otherLease) << l << true << true;
        // The name must end in exactly 32 digits: 31 digits, or a suffix after the 32nd, make it
        // an ordinary name. The marker has the same fixed length.
        QTest::newRow("name with 31 digits") << "KY OpenVPN UDP " + l.left(31) << "" << l << false << true;
        QTest::newRow("name with a suffix") << "KY OpenVPN UDP " + l + " #2" << "" << l << false << true;
        QTest::newRow("marker of 33 digits") << "" << l + "0" << l << false << true;
        // There is nothing to find here, but for an invalid lease id the absence of traces cannot
        // be claimed, so the answer is false.
        QTest::newRow("invalid lease id") << "" << "" << l.toUpper() << false << false;
    }

    void traces()
    {
        QFETCH(QString, friendlyName);
        QFETCH(QString, leaseMarker);
        QFETCH(QString, leaseId);
        QFETCH(bool, stray);
        QFETCH(bool, noTrace);
        AdapterEntry entry = foreignCard();
        entry.friendlyName = friendlyName.toStdU16String();
        entry.leaseMarker = leaseMarker.toStdU16String();
        // The entry under test comes second, so a check that stops at the first adapter would miss
        // it.
        const std::vector<AdapterEntry> entries{foreignCard(), entry};
        QCOMPARE(strayOwnedMarkerPresent(entries), stray);
        QCOMPARE(leaseLeavesNoTrace(leaseId.toStdU16String(), entries), noTrace);
    }

    // An empty stage word means the scan must run through. A GUID or lease marker that cannot be
    // used only blanks its field and keeps the device in the list, while a failed or oversized
    // property read, an overlong instance id or too many devices ends the whole scan with a stage
    // error.
    void scan_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("plain devices") << "plain" << "";
        QTest::newRow("non-present device") << "not-present" << "";
        QTest::newRow("guid not braced") << "guid-not-braced" << "";
        QTest::newRow("guid of another type") << "guid-multi" << "";
        QTest::newRow("guid hidden for now") << "guid-hidden" << "";
        QTest::newRow("driver key cannot open") << "no-driver-key" << "";
        QTest::newRow("problem number") << "problem" << "";
        QTest::newRow("lease marker too long") << "long-marker" << "";
        QTest::newRow("lease marker of another type") << "marker-type" << "";
        QTest::newRow("texts of 1 MiB") << "mib-texts" << "";
        QTest::newRow("property over 1 MiB") << "over-mib" << "device-property-size";
        QTest::newRow("property read fails") << "read-fails" << "device-property";
        QTest::newRow("instance id of 199 characters") << "id-199" << "";
        QTest::newRow("instance id of 200 characters") << "id-200" << "device-instance";
        QTest::newRow("4096 devices") << "4096" << "";
        QTest::newRow("4097 devices") << "4097" << "adapter-count";
        QTest::newRow("enumeration error mid-list") << "enumerate-error" << "enumerate-next";
        QTest::newRow("no device list") << "open-fails" << "enumerate-adapters";
    }

    void scan()
    {
        QFETCH(QString, setup);
        QFETCH(QString, stageWord);
        StateFileDeviceLayer &devices = *m_devices;
        // The tap is the device the setups spoil, except for the absent card; the card otherwise
        // stays intact and shows that one bad device does not disturb its neighbour.
        FakeDevice tap = fakeDevice(ownedId, ownedAdapterName(lease));
        tap.properties[DeviceProperty::HardwareIds].bytes = StateFileDeviceLayer::multiText({u"root\\tap0901", u"tap0901"});
        tap.leaseMarker = TypedBytes{device_type::PropertyString, StateFileDeviceLayer::text(lease)};
        tap.driverValues["NetCfgInstanceId"].bytes = StateFileDeviceLayer::text(ownedGuid);
        FakeDevice card = fakeDevice(u"PCI\\VEN_8086&DEV_15B8\\3&1", u"Intel(R) Ethernet");

        if (setup == "not-present") {
            card.present = false;
        } else if (setup == "guid-not-braced") {
            tap.driverValues["NetCfgInstanceId"].bytes = StateFileDeviceLayer::text(u"6B1F0C2A-0000-4000-8000-000000000001");
        } else if (setup == "guid-multi") {
            tap.driverValues["NetCfgInstanceId"].type = device_type::RegistryMultiString;
        } else if (setup == "guid-hidden") {
            // Hidden for a single query is enough to leave the GUID blank: the scan asks once and
            // does not wait, in contrast to tap_create_adapter.
            tap.hiddenForQueries["NetCfgInstanceId"] = 1;
        } else if (setup == "no-driver-key") {
            tap.driverKeyOpens = false;
        } else if (setup == "problem") {
            tap.problem = 28;
        } else if (setup == "long-marker") {
            tap.leaseMarker->bytes = StateFileDeviceLayer::text(std::u16string(127, u'a'));
        } else if (setup == "marker-type") {
            tap.leaseMarker->type = device_type::RegistryString;
        } else if (setup == "mib-texts") {
            // 1048576 bytes is the largest size accepted. At two bytes per character the name has
            // 524288 characters, and the hardware ids, filled without any separator, read as one
            // single id.
            tap.properties[DeviceProperty::FriendlyName].bytes.assign(1048576, 'a');
            tap.properties[DeviceProperty::HardwareIds].bytes.assign(1048576, 'b');
        } else if (setup == "over-mib") {
            // One byte more than the accepted size, and the scan stops with
            // "device-property-size".
            tap.properties[DeviceProperty::HardwareIds].bytes.assign(1048577, 'b');
        } else if (setup == "read-fails") {
            devices.failures().failOn("read-property", 4, 13);
        } else if (setup == "id-199") {
            tap.instanceId = u"ROOT\\NET\\" + std::u16string(190, u'7');
        } else if (setup == "id-200") {
            tap.instanceId = u"ROOT\\NET\\" + std::u16string(191, u'7');
        } else if (setup == "enumerate-error") {
            // The second step of the enumeration fails, after one device was already read. The
            // scan must raise its stage word and not return the short list as if it were complete.
            devices.failures().failOn("enumerate", 2, 13);
        } else if (setup == "open-fails") {
            devices.failures().failOn("open-devices", 1, 5);
        }
        // The order of adding is the order of the scan: the card becomes entry 0 and the tap entry
        // 1, which the checks below rely on.
        devices.addDevice(card);
        devices.addDevice(tap);
        if (setup == "4096" || setup == "4097") {
            // The card and the tap are already in, so 4094 more give 4096, the largest count
            // accepted, and 4095 more give 4097.
            const int extra = setup == "4096" ? 4094 : 4095;
            std::vector<FakeDevice> more;
            for (int i = 0; i < extra; ++i)
                more.push_back(fakeDevice(u"PCI\\VEN_10EC\\" + widen(std::to_string(i))));
            devices.addDevices(more);
        }

        std::vector<AdapterEntry> entries;
        QCOMPARE(stageOf([&] { entries = scanNetAdapters(devices); }), stageWord);
        if (!stageWord.isEmpty())
            return;
        QVERIFY(entries.size() >= 2);
        const AdapterEntry &first = entries[0];
        const AdapterEntry &second = entries[1];
        QVERIFY(first.instanceId == card.instanceId);
        QVERIFY(first.friendlyName == u"Intel(R) Ethernet");
        QVERIFY(first.hardwareIds == std::vector<WideText>{u"PCI\\VEN_1"});
        // A device that is not present is still listed, only not ready.
        QCOMPARE(first.ready, setup != "not-present");

        QVERIFY(second.instanceId == tap.instanceId);
        // In these three setups no GUID text can be read, so the field must be blank. The GUID
        // without braces is different: its text is passed on as it stands, and only the ready flag
        // tells that it is no good.
        const bool guidUsable = setup != "guid-multi" && setup != "guid-hidden" && setup != "no-driver-key";
        if (setup == "guid-not-braced")
            QVERIFY(second.adapterGuid == u"6B1F0C2A-0000-4000-8000-000000000001");
        else
            QVERIFY(second.adapterGuid == (guidUsable ? ownedGuid : WideText()));
        // Ready needs a braced GUID and no device problem; the problem setup keeps its GUID and
        // still is not ready.
        QCOMPARE(second.ready, guidUsable && setup != "guid-not-braced" && setup != "problem");
        const bool markerUsable = setup != "long-marker" && setup != "marker-type";
        QVERIFY(second.leaseMarker == (markerUsable ? lease : WideText()));
        if (setup == "mib-texts") {
            QCOMPARE(second.friendlyName.size(), std::size_t(524288));
            QCOMPARE(second.hardwareIds.size(), std::size_t(1));
        } else {
            QVERIFY(second.friendlyName == ownedAdapterName(lease));
            QVERIFY((second.hardwareIds == std::vector<WideText>{u"root\\tap0901", u"tap0901"}));
        }
        // A device that is not present still enters a new record's prior list.
        OwnerRecord fresh = record(OwnerPhase::Preparing, {}, {}, {});
        // The record starts with an empty prior list, so the check after the loop can pass only
        // through an id the scan returned.
        for (const auto &entry : entries)
            fresh.priorInstanceIds.push_back(entry.instanceId);
        QVERIFY(priorInstanceIdsContain(fresh, card.instanceId));
    }

    // The last two columns tell what a failed creation leaves behind. The device must be gone
    // after each failure, but the record may keep its stamp: a failing lease marker leaves it
    // unstamped, a failing registration or driver install leaves it stamped. A stamped record
    // without a device is a state locateOwnedAdapter() accepts as Prepared.
    void create_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<uint>("expectedError");
        QTest::addColumn<int>("expectedSleeps");
        QTest::addColumn<bool>("deviceRemains");
        QTest::addColumn<bool>("recordStamped");
        QTest::newRow("guid at once") << "guid-1" << 0u << 0 << true << true;
        QTest::newRow("guid at query 5") << "guid-5" << 0u << 4 << true << true;
        // 30 queries are the limit. There is a wait between queries but none after the last, so a
        // GUID at query 30 costs 29 waits, and one at query 31 fails after the same 29.
        QTest::newRow("guid at query 30") << "guid-30" << 0u << 29 << true << true;
        QTest::newRow("guid at query 31") << "guid-31" << 2u << 29 << false << true;
        QTest::newRow("guid never") << "no-guid" << 2u << 29 << false << true;
        // A GUID that is there but malformed or of the wrong type fails at once: waiting is only
        // for one that is still missing.
        QTest::newRow("guid not a GUID") << "bad-guid" << 13u << 0 << false << true;
        QTest::newRow("guid of another type") << "guid-type" << 1630u << 0 << false << true;
        QTest::newRow("install fails") << "install-fails" << uint(kernelRefused) << 0 << false << true;
        QTest::newRow("instance id among prior ids") << "prior-id" << 183u << 0 << false << false;
        QTest::newRow("no bound record") << "unbound" << 5023u << 0 << false << false;
        QTest::newRow("owned record bound") << "owned-bound" << 5023u << 0 << false << false;
        QTest::newRow("record write fails") << "write-fails" << 29u << 0 << false << false;
        QTest::newRow("lease marker fails") << "marker-fails" << uint(kernelRefused) << 0 << false << false;
        QTest::newRow("registration fails") << "register-fails" << uint(kernelRefused) << 0 << false << true;
        QTest::newRow("no hardware id") << "no-hardware-id" << 160u << 0 << false << false;
    }

    void create()
    {
        QFETCH(QString, setup);
        QFETCH(uint, expectedError);
        QFETCH(int, expectedSleeps);
        QFETCH(bool, deviceRemains);
        QFETCH(bool, recordStamped);
        // One card is there beforehand, so the new device is the second, at index 1. Its id is
        // also the prior id that the "prior-id" setup collides with.
        m_devices->addDevice(fakeDevice(u"PCI\\VEN_8086&DEV_15B8\\3&1"));
        OwnerRecord owner = record(OwnerPhase::Preparing);
        // The first write has to come before the failures are scheduled, so that the "write-fails"
        // setup hits the later write that stamps the instance id.
        writeOwnerRecord(*m_records, owner);

        DriverInstallOutcome outcome;
        // The number in the setup is the query that first sees the GUID, so one less is hidden:
        // "guid-31" hides it for 30 queries. "guid-type" shares the prefix but has no number and
        // must be kept out.
        if (setup.startsWith("guid-") && setup != "guid-type")
            outcome.guidHiddenForQueries = setup.mid(5).toInt() - 1;
        if (setup == "no-guid")
            outcome.givesAdapterGuid = false;
        if (setup == "bad-guid")
            outcome.adapterGuid = TypedBytes{device_type::RegistryString, StateFileDeviceLayer::text(u"{not-a-guid}")};
        if (setup == "guid-type")
            outcome.adapterGuid = TypedBytes{device_type::RegistryMultiString, StateFileDeviceLayer::multiText({ownedGuid})};
        m_devices->setDriverInstallOutcome(outcome);
        if (setup == "install-fails")
            m_devices->failures().failOn("install-driver", 1, 1);
        // Differs in case from the card's id, so the collision is noticed only if prior ids are
        // compared without case.
        if (setup == "prior-id")
            m_devices->setNextGeneratedInstanceId(u"pci\\VEN_8086&DEV_15B8\\3&1");
        // Changed after the record was written: the file still says Preparing, and only the record
        // bound below is Owned.
        if (setup == "owned-bound")
            owner.phase = OwnerPhase::Owned;
        if (setup == "write-fails")
            m_recordFile->failures().failNext("replace", EIO);
        if (setup == "marker-fails")
            m_devices->failures().failOn("set-lease-marker", 1, 31);
        if (setup == "register-fails")
            m_devices->failures().failOn("register", 1, 31);

        // Starts as true, so a successful creation has to clear it; createAsksForRestart() covers
        // the other direction.
        bool restart = true;
        GuidBytes guid{};
        std::uint32_t error = 0;
        {
            // The record is bound only inside this block. The optional lets one setup skip the
            // binding, and leaving the block must unbind it, which the check on boundRecord after
            // it confirms.
            std::optional<BoundOwnerRecord> bound;
            if (setup != "unbound")
                bound.emplace(*m_context, owner);
            error = tap_create_adapter(*m_context, ownedAdapterName(lease).c_str(),
                                       setup == "no-hardware-id" ? nullptr : u"root\\tap0901", &restart, &guid);
        }
        QCOMPARE(m_context->boundRecord, nullptr);
        QCOMPARE(uint(error), expectedError);
        QCOMPARE(m_sleeps, expectedSleeps);

        // A separate run sees what this one left behind.
        StateFileDeviceLayer nextRun(runPath("devices.state"));
        // The card alone, or the card and the new device.
        QCOMPARE(nextRun.devices().size(), std::size_t(deviceRemains ? 2 : 1));
        const OwnerRecord stored = readOwnerRecord(*m_records);
        // Read from the record file, not from the owner variable, so it shows what would survive
        // the end of the process.
        QCOMPARE(stored.instanceId.empty(), !recordStamped);
        if (!deviceRemains)
            return;
        QVERIFY(!restart);
        // The stamp must reach both the file and the caller's bound record, or a later write from
        // memory would drop the id again.
        QVERIFY(stored.instanceId == owner.instanceId);
        // The GUID handed back must be the one in the stored driver values, which are kept as
        // UTF-16 bytes and have to be decoded before they can be parsed.
        QVERIFY(guid == *parseBracedGuid(nextRun.devices()[1].driverValues["NetCfgInstanceId"].bytes.empty()
                                             ? u""
                                             : firstString(fromUtf16Bytes(nextRun.devices()[1].driverValues["NetCfgInstanceId"].bytes))));
        // Creation alone does not make the adapter owned: the record is still Preparing, so the
        // finished device is classed as PendingDevice although it is ready.
        const auto entries = scanNetAdapters(nextRun);
        const auto located = locateOwnedAdapter(stored, entries);
        QCOMPARE(int(located.adapterClass), int(OwnedAdapterClass::PendingDevice));
        QCOMPARE(located.index, std::size_t(1));
        QVERIFY(entries[1].ready);
    }

    // A restart request is not an error: creation still returns 0 and passes the request on
    // through the flag, which starts as false here.
    void createAsksForRestart()
    {
        OwnerRecord owner = record(OwnerPhase::Preparing, {}, {}, {});
        writeOwnerRecord(*m_records, owner);
        DriverInstallOutcome outcome;
        outcome.restartNeeded = true;
        m_devices->setDriverInstallOutcome(outcome);
        BoundOwnerRecord bound(*m_context, owner);
        bool restart = false;
        GuidBytes guid{};
        QCOMPARE(tap_create_adapter(*m_context, ownedAdapterName(lease).c_str(), u"root\\tap0901", &restart, &guid), 0u);
        QVERIFY(restart);
    }

    // Follows one device list through lookup, disabling and removal by GUID. The steps build on
    // each other: the target is first disabled, then removed, then looked for again.
    void executeOnFirstAdapter()
    {
        FakeDevice gone = fakeDevice(u"PCI\\GONE");
        // Its GUID is the one asked for first, but a device that is not present must not be found,
        // so the answer is 2, the same as for an unknown GUID.
        gone.present = false;
        gone.driverValues["NetCfgInstanceId"].bytes = StateFileDeviceLayer::text(u"{AAAAAAAA-0000-0000-0000-000000000001}");
        // Added ahead of the target, so a lookup that compared only part of the GUID would stop
        // here and disable the wrong device.
        FakeDevice near = fakeDevice(u"PCI\\NEAR");
        near.driverValues["NetCfgInstanceId"].bytes = StateFileDeviceLayer::text(u"{bbbbbbbb-0000-0000-0000-000000000002}");
        FakeDevice target = fakeDevice(u"PCI\\TARGET");
        target.driverValues["NetCfgInstanceId"].bytes = StateFileDeviceLayer::text(u"{bbbbbbbb-0000-0000-0000-000000000001}");
        m_devices->addDevice(gone);
        m_devices->addDevice(near);
        m_devices->addDevice(target);

        bool restart = false;
        // change_device_state takes one argument more than the callback allows; the wrapper fixes
        // it to false, which disables the device.
        const auto disable = [](DeviceContext &c, DeviceSet s, const DeviceRef &d, bool *r) {
            return change_device_state(c, s, d, false, r);
        };
        const GuidBytes goneGuid = *parseBracedGuid(u"{aaaaaaaa-0000-0000-0000-000000000001}");
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, &goneGuid, disable, &restart), 2u);
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, nullptr, disable, &restart), 160u);

        // Same first 15 bytes as PCI\NEAR: only the last byte tells them apart.
        const GuidBytes targetGuid = *parseBracedGuid(u"{BBBBBBBB-0000-0000-0000-000000000001}");
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, &targetGuid, disable, &restart), 0u);
        QVERIFY(m_devices->findDevice(u"PCI\\NEAR")->enabled);
        QVERIFY(!m_devices->findDevice(u"PCI\\TARGET")->enabled);
        QVERIFY(!restart);

        // The flag is set on the device before it is removed, so the removal itself has to report
        // the restart.
        m_devices->findDevice(u"PCI\\TARGET")->installFlags = installNeedsRestart;
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, &targetGuid, delete_device, &restart), 0u);
        QVERIFY(restart);
        QVERIFY(!m_devices->findDevice(u"PCI\\TARGET"));
        // The same call again finds nothing, which shows that the device really left the list.
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, &targetGuid, delete_device, &restart), 2u);

        // The kernel's refusal is its own answer, its errno kept beside it: an
        // EACCES never reads as one of the layer's answers.
        m_devices->failures().failNext("remove", EACCES);
        const GuidBytes nearGuid = *parseBracedGuid(u"{BBBBBBBB-0000-0000-0000-000000000002}");
        QCOMPARE(execute_on_first_adapter(*m_context, nullptr, &nearGuid, delete_device, &restart), kernelRefused);
        QVERIFY(m_devices->lastFailure() && m_devices->lastFailure()->is(EACCES));
        QCOMPARE(m_devices->lastFailure()->call(), std::string("remove"));
        // Naming another host is turned down with its own code; the GUID given is that of the
        // device whose removal was refused just before.
        QCOMPARE(execute_on_first_adapter(*m_context, u"OTHERHOST", &nearGuid, delete_device, &restart), 1210u);
    }

    void registryStrings()
    {
        FakeDevice device = fakeDevice(u"PCI\\X");
        // This type has its variables filled in on reading: with KY_TEST_DIR set to C:\Drivers the
        // text becomes C:\Drivers\tap. The variable must therefore be set before the value is
        // read.
        device.driverValues["Expand"] = {device_type::RegistryExpandString, StateFileDeviceLayer::text(u"%KY_TEST_DIR%\\tap")};
        // A value that is there but is not a string answers 1630, which keeps it apart from a
        // missing one, which answers 2.
        device.driverValues["Number"] = {4, {1, 0, 0, 0}};
        m_devices->addDevice(device);
        qputenv("KY_TEST_DIR", "C:\\Drivers");
        DeviceSet set = 0;
        QCOMPARE(m_devices->openNetworkDevices(false, {}, set), 0u);
        // Releases the set even when a comparison below returns early; otherwise cleanup() would
        // report an open set on top of the real failure.
        ScopedDeviceSet release(*m_devices, set);
        DeviceRef ref{set, 0};
        DriverKey key;
        QCOMPARE(m_devices->openDriverKey(ref, key), 0u);
        WideText text;
        QCOMPARE(get_reg_string(*m_devices, key, "Expand", &text), 0u);
        QVERIFY(text == u"C:\\Drivers\\tap");
        QCOMPARE(get_reg_string(*m_devices, key, "Number", &text), 1630u);
        QCOMPARE(get_reg_string(*m_devices, key, "Missing", &text), 2u);
        QCOMPARE(get_reg_string(*m_devices, key, "Expand", nullptr), 160u);
        // The scoped object holds the set only, so the driver key is closed by hand.
        m_devices->closeDriverKey(key);
        GuidBytes guid{};
        // Both calls are refused for their arguments alone: the first for its 0, the second for
        // the missing place to put the GUID.
        QCOMPARE(get_net_adapter_guid(*m_context, ref, 0, &guid), 160u);
        QCOMPARE(get_net_adapter_guid(*m_context, ref, 1, nullptr), 160u);
    }

    // The failure column is mostly the name of a device layer call that fails the first time it is
    // made. "foreign-marker" and "restart" are no such calls: the test turns them into a changed
    // device and a driver outcome.
    void pendingRoutines_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("install") << "install" << "" << "";
        QTest::newRow("install: no set") << "install" << "create-set" << "pending-device-set";
        QTest::newRow("install: cannot open") << "install" << "open-by-id" << "pending-device-open";
        QTest::newRow("install: no longer pending") << "install" << "foreign-marker" << "pending-device-recheck";
        QTest::newRow("install: driver fails") << "install" << "install-driver" << "pending-device-driver";
        // Unlike tap_create_adapter, which passes a restart request on, finishing a pending device
        // treats it as a failed driver step.
        QTest::newRow("install: driver asks for restart") << "install" << "restart" << "pending-device-driver";
        // An error in the scan keeps the scan's own stage word and is not renamed to one of the
        // pending-device words.
        QTest::newRow("install: scan fails") << "install" << "open-devices" << "enumerate-adapters";
        QTest::newRow("rename") << "rename" << "" << "";
        QTest::newRow("rename: not pending") << "rename" << "foreign-marker" << "pending-name-identity";
        QTest::newRow("rename: no set") << "rename" << "create-set" << "pending-name-set";
        QTest::newRow("rename: cannot open") << "rename" << "open-by-id" << "pending-name-restore";
        // Failing to open the device and failing to write the name share one stage word here,
        // whereas a failed open during install has its own.
        QTest::newRow("rename: cannot set name") << "rename" << "set-property" << "pending-name-restore";
    }

    void pendingRoutines()
    {
        QFETCH(QString, routine);
        QFETCH(QString, failure);
        QFETCH(QString, stageWord);
        // A stamped element whose driver never got installed, renamed meanwhile.
        FakeDevice pending = fakeDevice(ownedId, u"Some other name");
        pending.properties[DeviceProperty::HardwareIds].bytes = StateFileDeviceLayer::multiText({u"root\\tap0901"});
        // The name no longer tells whose device this is, so the marker has to; with the other
        // lease's marker both routines must refuse to touch it.
        pending.leaseMarker = TypedBytes{device_type::PropertyString,
                                         StateFileDeviceLayer::text(failure == "foreign-marker" ? otherLease : lease)};
        // fakeDevice() comes with a driver, so its traces are taken out again: without values,
        // driver property and status the device is not ready, and install has something to do.
        pending.driverValues.clear();
        pending.properties.erase(DeviceProperty::Driver);
        pending.status = 0;
        m_devices->addDevice(pending);
        const OwnerRecord owner = record(OwnerPhase::Preparing, ownedId);
        if (failure == "restart") {
            DriverInstallOutcome outcome;
            outcome.restartNeeded = true;
            m_devices->setDriverInstallOutcome(outcome);
        } else if (!failure.isEmpty() && failure != "foreign-marker") {
            // Armed after the device was added, so the failure meets the routine under test and
            // not the preparation.
            m_devices->failures().failOn(failure.toStdString(), 1, 5);
        }
        // Holds nothing but the instance id. What install needs to know beyond that it has to get
        // from a scan of its own, which is why a failing scan has a row.
        AdapterEntry entry;
        entry.instanceId = ownedId;
        QCOMPARE(stageOf([&] {
                     if (routine == "install")
                         installPendingDevice(*m_context, owner, entry);
                     else
                         restorePendingName(*m_context, owner);
                 }),
                 stageWord);
        if (!stageWord.isEmpty())
            return;
        // The routines return no result, so success is judged by a new scan. The pending device is
        // the only one in this run and therefore entry 0.
        const auto entries = scanNetAdapters(*m_devices);
        if (routine == "install")
            QVERIFY(entries[0].ready && isBracedGuid(entries[0].adapterGuid));
        else
            QVERIFY(entries[0].friendlyName == ownedAdapterName(lease));
    }
};

// Runs without a GUI application, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAdapterDevices)
#include "tst_adapterdevices.moc"
