/*
 * Checks how the tool's own link is recognised, scanned, named and created, using an in-memory set
 * of links and a record file in a temporary directory. The classification tests hand built records
 * and adapter entries straight to the functions, while the scan and creation tests go through
 * doubles that are rebuilt before every data row, so a link added or a failure scheduled in one
 * row does not reach the next. The builders at the top yield a record and a link that agree with
 * each other, and many rows spoil one property of that pair to show which class results.
 */
#include <QTest>

#include <QTemporaryDir>

#include <cerrno>

#include "tools/owned-tap/linkguid.h"
#include "tests/doubles/platform/devices/inmemorytunlinks.h"
#include "tests/doubles/platform/recordfile/scheduledrecordfile.h"
#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/ownedadapteroperations.h"
#include "tools/owned-tap/ownedlink.h"
#include "stageof.h"

using namespace corvel;
using namespace corvel::ownedtap;
using namespace corvel::platform;

// QTest columns store their values by metatype, so the rows of locate_data can carry these two
// types only once they are declared.
Q_DECLARE_METATYPE(corvel::ownedtap::OwnerRecord)
Q_DECLARE_METATYPE(std::vector<corvel::ownedtap::AdapterEntry>)

namespace {

// 32 hexadecimal digits in lower case. Several rows depend on the case: the same digits in
// capitals make a record or a lease id invalid.
const WideText lease = u"0123456789abcdef0123456789abcdef";
const WideText otherLease = u"fedcba9876543210fedcba9876543210";
const WideText ownedName = u"kytap0001";

// Derives the GUID from the name alone, so a test can work out the expected value for a link
// without asking the scan for it.
WideText guidOf(const std::string &linkName)
{
    return widen(bracedGuidText(guidForLinkName(linkName)));
}

// Must stay derived from the same name as ownedName, or the matching pair of record and link no
// longer agrees.
const WideText ownedGuid = guidOf("kytap0001");

// Identity and lease are filled in correctly here, so a row that expects a mismatch gets it from
// the arguments it passes. By default eth0 counts as a link that existed before the record, which
// leaves the owned name free to be new.
OwnerRecord record(OwnerPhase phase, WideText linkName = {}, WideText adapterGuid = {},
                   std::vector<WideText> prior = {u"eth0"})
{
    OwnerRecord r;
    r.phase = phase;
    r.identity = ownerIdentity;
    r.leaseId = lease;
    r.linkName = std::move(linkName);
    r.adapterGuid = std::move(adapterGuid);
    r.priorLinkNames = std::move(prior);
    return r;
}

// A link with no sign of ownership: its kind is not the owned one and it has no lease marker,
// though it is up and ready.
AdapterEntry foreignCard()
{
    return {u"eth0", guidOf("eth0"), u"Ethernet", false, true, {}};
}

// Agrees with an owned record in link name, GUID, friendly name and lease marker all at once, so
// changing one field isolates the check on that field.
AdapterEntry ownedLink()
{
    return {ownedName, ownedGuid, ownedAdapterName(lease), true, true, lease};
}

// The change is applied to a fresh copy, so a row can describe its one deviation inline without
// affecting other rows.
template<typename Change>
AdapterEntry ownedLinkWith(Change change)
{
    AdapterEntry entry = ownedLink();
    change(entry);
    return entry;
}

} // namespace

// The tool's own work on the links: which link is the owned one, what a
// scan reads from the links, and how the owned link is made.
class TestOwnedLinks : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run, so separation between rows comes from the file name, not
    // from the directory.
    QTemporaryDir m_dir;
    int m_run = 0;
    std::unique_ptr<ScheduledRecordFile> m_recordFile;
    std::unique_ptr<InMemoryTunLinks> m_links;
    // Built from the two doubles above and declared after them, so it is destroyed before them.
    std::unique_ptr<OwnedTapMachine> m_machine;
    // Names of the steps in the order the machine reported them, which lets a test check that one
    // thing happened before another.
    QStringList m_steps;

private slots:
    // Qt Test calls this before each data row, not just once per test function.
    void init()
    {
        // Counting up first gives the files distinct names, 1owner, 2owner and so on; with a fixed
        // name a row would find the record stored by an earlier one.
        ++m_run;
        m_recordFile = std::make_unique<ScheduledRecordFile>(std::filesystem::path(m_dir.path().toStdString())
                                                             / (std::to_string(m_run) + "owner"));
        m_links = std::make_unique<InMemoryTunLinks>();
        m_steps.clear();
        // The callback that takes a duration returns at once, so waiting through it costs no time.
        // The last callback collects the step names for create.
        m_machine = std::make_unique<OwnedTapMachine>(OwnedTapMachine{
            *m_links, {*m_recordFile, {}}, {}, {}, {}, {}, [](std::chrono::milliseconds) {}, {},
            [this](const char *step) { m_steps.append(QString::fromLatin1(step)); }});
    }

    // The expected index matters only in rows that expect Owned or PendingLink; in the others the
    // 0 is a filler that locate does not compare.
    void locate_data()
    {
        QTest::addColumn<OwnerRecord>("owner");
        QTest::addColumn<std::vector<AdapterEntry>>("entries");
        QTest::addColumn<int>("expectedClass");
        QTest::addColumn<int>("expectedIndex");
        const int noOwner = int(OwnedAdapterClass::NoOwner), prepared = int(OwnedAdapterClass::Prepared),
                  pending = int(OwnedAdapterClass::PendingLink), owned = int(OwnedAdapterClass::Owned),
                  mismatch = int(OwnedAdapterClass::Mismatch);
        // The foreign card comes first, so a correct find has index 1 and cannot be confused with
        // a default of 0.
        const auto both = std::vector<AdapterEntry>{foreignCard(), ownedLink()};
        const auto ownedRecord = record(OwnerPhase::Owned, ownedName, ownedGuid);
        const auto unstamped = record(OwnerPhase::Preparing);
        const auto stamped = record(OwnerPhase::Preparing, ownedName);

        // Without a record nothing is owned, even though a link with full owner marks is in the
        // list.
        QTest::newRow("no record") << OwnerRecord() << both << noOwner << 0;
        OwnerRecord invalid = unstamped;
        // Capital letters make the lease id invalid. A damaged record is a mismatch, not the same
        // as having no record.
        invalid.leaseId = u"0123456789ABCDEF0123456789ABCDEF";
        QTest::newRow("invalid record") << invalid << both << mismatch << 0;

        QTest::newRow("owned") << ownedRecord << both << owned << 1;
        OwnerRecord upperGuid = ownedRecord;
        // Subtracting 32 turns a lower-case ASCII letter into its capital, for example 97 (a) into
        // 65 (A); digits, braces and hyphens stay as they are.
        std::transform(upperGuid.adapterGuid.begin(), upperGuid.adapterGuid.end(), upperGuid.adapterGuid.begin(),
                       [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; });
        QTest::newRow("owned: guid compares without case") << upperGuid << both << owned << 1;
        QTest::newRow("owned: guid not braced") << record(OwnerPhase::Owned, ownedName, u"6B1F0C2A") << both << mismatch << 0;
        QTest::newRow("owned: no link name") << record(OwnerPhase::Owned, {}, ownedGuid) << both << mismatch << 0;
        // Nothing left in the list bears the name or the lease, so an owned record whose link is
        // gone counts as no owner rather than as a conflict.
        QTest::newRow("owned: link vanished") << ownedRecord << std::vector<AdapterEntry>{foreignCard()} << noOwner << 0;
        // Both entries carry the same lease and differ only in link name. The ambiguity is refused
        // instead of settled by taking the first.
        QTest::newRow("owned: second candidate")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedLink(), ownedLinkWith([](AdapterEntry &e) { e.linkName = u"kytap0002"; })}
            << mismatch << 0;
        // Only the fixed part of the name is in capitals and the lease digits are unchanged, so
        // this pins an exact comparison, unlike that of the GUID.
        QTest::newRow("owned: name differs in case")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.friendlyName = u"KY OPENVPN UDP " + lease; })}
            << mismatch << 0;
        QTest::newRow("owned: link name differs in case")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.linkName = u"KYTAP0001"; })}
            << mismatch << 0;
        // Name and GUID alone do not prove ownership; the marker has to be there as well.
        QTest::newRow("owned: missing lease marker")
            << ownedRecord << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.leaseMarker.clear(); })}
            << mismatch << 0;
        QTest::newRow("owned: foreign lease marker")
            << ownedRecord << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.leaseMarker = otherLease; })}
            << mismatch << 0;
        QTest::newRow("owned: not a persistent TUN link")
            << ownedRecord << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.ownedKind = false; })}
            << mismatch << 0;
        QTest::newRow("owned: other guid on the link")
            << ownedRecord
            << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.adapterGuid = foreignCard().adapterGuid; })}
            << mismatch << 0;

        QTest::newRow("preparing: nothing yet") << unstamped << std::vector<AdapterEntry>{foreignCard()} << prepared << 0;
        // The record has no link name yet, so the link is found through the lease it carries.
        QTest::newRow("preparing: its link") << unstamped << both << pending << 1;
        QTest::newRow("preparing: two links carry the lease")
            << unstamped
            << std::vector<AdapterEntry>{ownedLink(), ownedLinkWith([](AdapterEntry &e) { e.linkName = u"kytap0002"; })}
            << mismatch << 0;
        // The friendly name still holds the lease while the marker is gone. Such a half-marked
        // link is a conflict, not a clean slate on which a new link could be made.
        QTest::newRow("preparing: name without lease marker")
            << unstamped << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.leaseMarker.clear(); })}
            << mismatch << 0;
        QTest::newRow("preparing: not a persistent TUN link")
            << unstamped << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.ownedKind = false; })}
            << mismatch << 0;
        // The lease matches, but the record lists this name among the links that existed
        // beforehand, so the link cannot be the one made for it.
        QTest::newRow("preparing: reused prior link name")
            << record(OwnerPhase::Preparing, {}, {}, {ownedName}) << both << mismatch << 0;
        // Name and marker are both in capitals, so the link does not count as carrying this lease.
        // The traces rows are looser: there, capitals do count as a trace.
        QTest::newRow("preparing: owned name in capitals does not carry")
            << unstamped
            << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) {
                   e.friendlyName = u"KY OPENVPN UDP 0123456789ABCDEF0123456789ABCDEF";
                   e.leaseMarker = u"0123456789ABCDEF0123456789ABCDEF";
               })}
            << prepared << 0;

        QTest::newRow("stamped: its link") << stamped << both << pending << 1;
        // This is the state left when the work stops after the record is stamped and before the
        // link is created. It must allow another attempt.
        QTest::newRow("stamped: link never made, no trace") << stamped << std::vector<AdapterEntry>{foreignCard()} << prepared << 0;
        // The record names kytap0001 but the lease sits on kytap0009, so record and links
        // contradict each other.
        QTest::newRow("stamped: link never made, lease on another")
            << stamped
            << std::vector<AdapterEntry>{foreignCard(), ownedLinkWith([](AdapterEntry &e) { e.linkName = u"kytap0009"; })}
            << mismatch << 0;
        QTest::newRow("stamped: reused prior link name")
            << record(OwnerPhase::Preparing, ownedName, {}, {ownedName}) << both << mismatch << 0;
        QTest::newRow("stamped: second candidate")
            << stamped << std::vector<AdapterEntry>{ownedLink(), ownedLink()} << mismatch << 0;
        QTest::newRow("stamped: foreign lease marker")
            << stamped << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.leaseMarker = otherLease; })}
            << mismatch << 0;
        QTest::newRow("stamped: not a persistent TUN link")
            << stamped << std::vector<AdapterEntry>{ownedLinkWith([](AdapterEntry &e) { e.ownedKind = false; })}
            << mismatch << 0;
        // A GUID is optional while preparing, but once the record has one it must match the
        // link's.
        QTest::newRow("stamped with guid: other guid")
            << record(OwnerPhase::Preparing, ownedName, foreignCard().adapterGuid) << both << mismatch << 0;
        QTest::newRow("stamped with guid: same guid") << record(OwnerPhase::Preparing, ownedName, ownedGuid) << both
                                                      << pending << 1;
    }

    void locate()
    {
        QFETCH(OwnerRecord, owner);
        QFETCH(std::vector<AdapterEntry>, entries);
        QFETCH(int, expectedClass);
        QFETCH(int, expectedIndex);
        const auto located = locateOwnedAdapter(owner, entries);
        QCOMPARE(int(located.adapterClass), expectedClass);
        // The index has a meaning only when the class points at a link, so it is left unchecked
        // for the other classes.
        if (expectedClass == int(OwnedAdapterClass::Owned) || expectedClass == int(OwnedAdapterClass::PendingLink))
            QCOMPARE(located.index, std::size_t(expectedIndex));
    }

    // The two results answer different questions: stray asks whether a link bears an owner mark of
    // any lease, noTrace whether this particular lease is absent.
    void traces_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("leaseMarker");
        QTest::addColumn<QString>("leaseId");
        QTest::addColumn<bool>("stray");
        QTest::addColumn<bool>("noTrace");
        const QString l = QString::fromStdU16String(lease);
        QTest::newRow("nothing owned") << "Ethernet" << "" << l << false << true;
        QTest::newRow("owned name") << "KY OpenVPN UDP " + l << "" << l << true << false;
        QTest::newRow("owned name in capitals") << "KY OPENVPN UDP " + l.toUpper() << "" << l << true << false;
        QTest::newRow("marker in capitals") << "" << l.toUpper() << l << true << false;
        // The row that tells the two apart: a mark of another lease is stray, yet this lease has
        // left no trace.
        QTest::newRow("other lease") << "" << QString::fromStdU16String(otherLease) << l << true << true;
        // The length must be exactly 32 digits, so 31 here and 33 in the marker row below do not
        // count as marks.
        QTest::newRow("name with 31 digits") << "KY OpenVPN UDP " + l.left(31) << "" << l << false << true;
        QTest::newRow("name with a suffix") << "KY OpenVPN UDP " + l + " #2" << "" << l << false << true;
        QTest::newRow("marker of 33 digits") << "" << l + "0" << l << false << true;
        // Nothing is marked, yet the answer is still false: for an invalid lease id the absence of
        // traces cannot be confirmed.
        QTest::newRow("invalid lease id") << "" << "" << l.toUpper() << false << false;
    }

    void traces()
    {
        QFETCH(QString, friendlyName);
        QFETCH(QString, leaseMarker);
        QFETCH(QString, leaseId);
        QFETCH(bool, stray);
        QFETCH(bool, noTrace);
        // Starting from the foreign card keeps the kind foreign, so the rows show that a mark
        // counts even on a link that is not of the owned kind.
        AdapterEntry entry = foreignCard();
        entry.friendlyName = friendlyName.toStdU16String();
        entry.leaseMarker = leaseMarker.toStdU16String();
        const std::vector<AdapterEntry> entries{foreignCard(), entry};
        QCOMPARE(strayOwnedMarkerPresent(entries), stray);
        QCOMPARE(leaseLeavesNoTrace(leaseId.toStdU16String(), entries), noTrace);
    }

    // The owned kind needs both a persistent TUN link and a name of kytap followed by exactly four
    // digits; each row after the first breaks one of these.
    void scanReadsEachLink_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("persistentTun");
        QTest::addColumn<bool>("ownedKind");
        QTest::newRow("owned name, persistent TUN") << "kytap0001" << true << true;
        QTest::newRow("owned name, other kind") << "kytap0001" << false << false;
        QTest::newRow("three digits") << "kytap001" << true << false;
        QTest::newRow("five digits") << "kytap00001" << true << false;
        QTest::newRow("letter among the digits") << "kytap00a1" << true << false;
        QTest::newRow("prefix in capitals") << "KYTAP0001" << true << false;
        QTest::newRow("another prefix") << "kynew0001" << true << false;
    }

    void scanReadsEachLink()
    {
        QFETCH(QString, name);
        QFETCH(bool, persistentTun);
        QFETCH(bool, ownedKind);
        m_links->add({"eth0", "Ethernet", {}, false, true});
        // The marker is the second alternative name, so the scan has to look past an unrelated one
        // and strip the kylease- prefix to get the bare lease.
        m_links->add({name.toStdString(), narrow(ownedAdapterName(lease)),
                      {"other", "kylease-" + narrow(lease)}, persistentTun, false});
        const auto entries = scanNetAdapters(*m_links);
        QCOMPARE(entries.size(), std::size_t(2));
        QVERIFY(entries[0].linkName == u"eth0");
        QVERIFY(entries[0].friendlyName == u"Ethernet");
        QVERIFY(!entries[0].ownedKind && entries[0].ready && entries[0].leaseMarker.empty());
        QVERIFY(entries[0].adapterGuid == guidOf("eth0"));
        const AdapterEntry &link = entries[1];
        QCOMPARE(QString::fromStdU16String(link.linkName), name);
        QCOMPARE(link.ownedKind, ownedKind);
        QVERIFY(!link.ready);
        QVERIFY(link.leaseMarker == lease);
        QVERIFY(link.friendlyName == ownedAdapterName(lease));
        // The GUID every process derives from the name, in the service's form.
        QVERIFY(link.adapterGuid == guidOf(name.toStdString()));
        QVERIFY(isBracedGuid(link.adapterGuid));
    }

    // The limit is inclusive: 4096 links are read, 4097 are refused.
    void scanLimits_data()
    {
        QTest::addColumn<int>("links");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("4096 links") << 4096 << "" << "";
        QTest::newRow("4097 links") << 4097 << "" << "adapter-count";
        QTest::newRow("no link list") << 1 << "links" << "enumerate-adapters";
    }

    void scanLimits()
    {
        QFETCH(int, links);
        QFETCH(QString, failure);
        QFETCH(QString, stageWord);
        for (int i = 0; i < links; ++i)
            m_links->add({"veth" + std::to_string(i), "", {}, false, true});
        // Scheduled after the links are added, so that the scan's own request for the list is what
        // fails.
        if (!failure.isEmpty())
            m_links->failures().failNext(failure.toStdString(), EACCES);
        std::vector<AdapterEntry> entries;
        QString cause;
        try {
            entries = scanNetAdapters(*m_links);
        } catch (const StageError &error) {
            cause = QString::fromStdString(error.stageWord());
            if (error.cause())
                QVERIFY(error.cause()->is(EACCES));
            // A refused list carries the system error as its cause; exceeding the count is the
            // scan's own verdict and has none.
            QCOMPARE(bool(error.cause()), !failure.isEmpty());
        }
        // Compared outside the handler so that a scan that should have failed but returned
        // normally is caught too.
        QCOMPARE(cause, stageWord);
        if (stageWord.isEmpty())
            QCOMPARE(entries.size(), std::size_t(links));
    }

    void freeNames()
    {
        // kytap0000 is in use, so the lowest free name is kytap0001; with that one listed as
        // prior, the next call moves on to kytap0002.
        std::vector<AdapterEntry> entries{foreignCard(), ownedLinkWith([](AdapterEntry &e) { e.linkName = u"kytap0000"; })};
        QCOMPARE(freeOwnedLinkName(entries, record(OwnerPhase::Preparing)), std::optional<std::string>("kytap0001"));
        // A name a link had before the record was made is never reused.
        QCOMPARE(freeOwnedLinkName(entries, record(OwnerPhase::Preparing, {}, {}, {u"kytap0001"})),
                 std::optional<std::string>("kytap0002"));
        std::vector<WideText> all;
        // Pads to four digits, so 7 becomes kytap0007. The loop covers 0000 to 9999, which is
        // every name the pattern allows, and the search must then give up.
        for (int i = 0; i < 10000; ++i)
            all.push_back(widen(QStringLiteral("kytap%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()));
        QCOMPARE(freeOwnedLinkName({}, record(OwnerPhase::Preparing, {}, {}, all)), std::nullopt);
    }

    void create_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("stageWord");
        QTest::addColumn<bool>("linkMade");
        QTest::addColumn<bool>("recordStamped");
        QTest::newRow("made") << "" << "" << true << true;
        QTest::newRow("no record") << "unbound" << "create-owned-adapter" << false << false;
        QTest::newRow("owned record") << "owned" << "create-owned-adapter" << false << false;
        QTest::newRow("record already names a link") << "stamped" << "create-owned-adapter" << false << false;
        QTest::newRow("record write fails") << "write-fails" << "flush-owner-record" << false << false;
        // The only row where the record is stamped without a link: the stamp is written first and
        // stays when creation fails, which is the state locate_data calls "link never made".
        QTest::newRow("kernel refuses the link") << "create-fails" << "create-owned-adapter" << false << true;
    }

    void create()
    {
        QFETCH(QString, setup);
        QFETCH(QString, stageWord);
        QFETCH(bool, linkMade);
        QFETCH(bool, recordStamped);
        m_links->add({"eth0", "", {}, false, true});
        // Occupies the first name with somebody else's persistent TUN link, so the new one has to
        // become kytap0001.
        m_links->add({"kytap0000", "Someone else's", {}, true, true});
        OwnerRecord owner = record(OwnerPhase::Preparing);
        if (setup == "unbound")
            owner = OwnerRecord();
        if (setup == "owned")
            owner = record(OwnerPhase::Owned, u"kytap0007", guidOf("kytap0007"));
        if (setup == "stamped")
            owner.linkName = u"kytap0007";
        // The unbound case leaves the file without a record, matching the default record passed to
        // the call.
        if (setup != "unbound")
            writeOwnerRecord(m_machine->ownerRecords, owner);
        // Scheduled only after the setup has stored its record; any earlier and that write would
        // use up the failure.
        if (setup == "write-fails")
            m_recordFile->failures().failNext("replace", EIO);
        if (setup == "create-fails")
            m_links->failures().failNext("create", EPERM);
        // Taken after the setup, as the reference for showing that a refused call leaves the
        // stored record unchanged.
        const OwnerRecord before = readOwnerRecord(m_machine->ownerRecords);

        QString raised;
        try {
            createOwnedLink(*m_machine, owner, scanNetAdapters(*m_links));
        } catch (const StageError &error) {
            raised = QString::fromStdString(error.stageWord());
            if (setup == "create-fails")
                QVERIFY(error.cause() && error.cause()->is(EPERM));
        }
        QCOMPARE(raised, stageWord);
        QCOMPARE(bool(m_links->find("kytap0001")), linkMade);
        // Read back from the file instead of looking at the local record, because a later run has
        // only the stored one to go by.
        const OwnerRecord stored = readOwnerRecord(m_machine->ownerRecords);
        QCOMPARE(stored.linkName == u"kytap0001", recordStamped);
        if (!recordStamped)
            QVERIFY(ownerRecordText(stored) == ownerRecordText(before));
        if (!linkMade)
            return;
        // The record names the link before the link shows.
        QCOMPARE(m_steps, (QStringList{"record-stamped", "device-registered"}));
        const TunLinkState &made = *m_links->find("kytap0001");
        QVERIFY(made.persistentTun);
        QCOMPARE(made.alias, narrow(ownedAdapterName(lease)));
        QCOMPARE(made.alternativeNames, std::vector<std::string>{"kylease-" + narrow(lease)});
        // Creation leaves the record in its preparing phase, so the new link is pending, not yet
        // owned.
        const auto located = locateOwnedAdapter(stored, scanNetAdapters(*m_links));
        QCOMPARE(int(located.adapterClass), int(OwnedAdapterClass::PendingLink));
    }

    void earlierStoredNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("linkName");
        QTest::newRow("earlier owned instance") << "ROOT\\NET\\0003" << "kytap0003";
        QTest::newRow("earlier instance in lower case") << "root\\net\\0003" << "kytap0003";
        QTest::newRow("three digits") << "ROOT\\NET\\003" << "ROOT\\NET\\003";
        QTest::newRow("not digits") << "ROOT\\NET\\00a3" << "ROOT\\NET\\00a3";
        QTest::newRow("link name") << "kytap0001" << "kytap0001";
        QTest::newRow("other link") << "eth0" << "eth0";
    }

    void earlierStoredNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, linkName);
        QCOMPARE(QString::fromStdU16String(linkNameOfStoredName(stored.toStdU16String())), linkName);
    }

    // An install over an earlier one keeps the link its record named by
    // device instance, and reports it under its link name.
    void earlierRecordKeepsItsLink()
    {
        // The link name is in the earlier form while the GUID is the one derived from kytap0003,
        // so the record matches the link only after the name is translated.
        writeOwnerRecord(m_machine->ownerRecords,
                         record(OwnerPhase::Owned, u"ROOT\\NET\\0003", guidOf("kytap0003"), {u"ROOT\\NET\\0000"}));
        // Added while down, so finding it up afterwards shows that the ensure call brought it up.
        m_links->add({"kytap0003", narrow(ownedAdapterName(lease)), {"kylease-" + narrow(lease)}, true, false});
        OwnedAdapterOperations operations(*m_machine);
        QCOMPARE(stageOf([&] { operations.ensureOwnedAdapter(); }), QString());
        QVERIFY(m_links->find("kytap0003")->up);
        const OwnerReport report = operations.finalReport(OwnedTapOperation::Ensure, std::nullopt);
        QVERIFY(report.ready);
        QCOMPARE(report.link, std::string("kytap0003"));
        // Still a single link: the existing one was adopted and no second one was made beside it.
        QCOMPARE(m_links->all().size(), std::size_t(1));
    }
};

// Runs the tests under a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestOwnedLinks)
#include "tst_ownedlinks.moc"
