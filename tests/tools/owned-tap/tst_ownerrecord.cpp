#include <QTest>
#include <QRandomGenerator>

#include "platform/registry/registrystore.h"
#include "tools/owned-tap/ownerrecord.h"
#include "stageof.h"

#include <sys/stat.h>

using namespace corvel;
using namespace corvel::ownedtap;
using corvel::platform::RegistryStore;
using corvel::platform::RegistryType;

namespace {

const WideText lease = u"0123456789abcdef0123456789abcdef";

OwnerRecord preparingRecord()
{
    OwnerRecord record;
    record.phase = OwnerPhase::Preparing;
    record.identity = ownerIdentity;
    record.leaseId = lease;
    return record;
}

std::vector<std::uint8_t> multiString(const QStringList &strings)
{
    std::vector<std::uint8_t> bytes;
    for (const QString &text : strings) {
        const auto encoded = toUtf16Bytes(text.toStdU16String(), true);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

QStringList validStrings()
{
    return {QString::fromStdU16String(ownerIdentity), "PREPARING", QString::fromStdU16String(lease), "-", "-"};
}

void store(RegistryStore &registry, RegistryType type, const std::vector<std::uint8_t> &bytes)
{
    QCOMPARE(registry.createKey(ownerKey, "D:"), 0u);
    QCOMPARE(registry.setValue(ownerKey, ownerValue, type, bytes), 0u);
    QCOMPARE(registry.flushKey(ownerKey), 0u);
}

std::vector<std::uint8_t> storedBytes(RegistryStore &registry)
{
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> bytes;
    registry.readValue(ownerKey, ownerValue, type, bytes);
    return bytes;
}

} // namespace

class TestOwnerRecord : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RegistryStore> m_registry;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_registry = std::make_unique<RegistryStore>(
            std::filesystem::path(m_dir.path().toStdString()) / QTest::currentTestFunction()
            / std::to_string(QRandomGenerator::global()->generate()));
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("instanceId");
        QTest::addColumn<QString>("adapterGuid");
        QTest::addColumn<QStringList>("priorIds");
        QTest::newRow("preparing with placeholders") << 1 << "" << "" << QStringList();
        QTest::newRow("preparing with instance id")
            << 1 << "ROOT\\NET\\0001" << "" << QStringList{"PCI\\VEN_8086&DEV_1", "ROOT\\NET\\0000"};
        QTest::newRow("owned") << 2 << "ROOT\\NET\\0001" << "{4D36E972-E325-11CE-BFC1-08002BE10318}"
                               << QStringList{"ROOT\\NET\\0000"};
    }

    void roundTrip()
    {
        QFETCH(int, phase);
        QFETCH(QString, instanceId);
        QFETCH(QString, adapterGuid);
        QFETCH(QStringList, priorIds);
        OwnerRecord record = preparingRecord();
        record.phase = OwnerPhase(phase);
        record.instanceId = instanceId.toStdU16String();
        record.adapterGuid = adapterGuid.toStdU16String();
        for (const QString &id : priorIds)
            record.priorInstanceIds.push_back(id.toStdU16String());

        writeOwnerRecord(*m_registry, record);
        const OwnerRecord back = readOwnerRecord(*m_registry);
        QCOMPARE(int(back.phase), phase);
        QVERIFY(back.identity == record.identity);
        QVERIFY(back.leaseId == record.leaseId);
        QVERIFY(back.instanceId == record.instanceId);
        QVERIFY(back.adapterGuid == record.adapterGuid);
        QVERIFY(back.priorInstanceIds == record.priorInstanceIds);
    }

    void storedBytesAreTheMultiString()
    {
        OwnerRecord record = preparingRecord();
        record.priorInstanceIds = {u"ROOT\\NET\\0000"};
        writeOwnerRecord(*m_registry, record);
        const auto bytes = storedBytes(*m_registry);
        const QByteArray expected = QByteArray::fromHex(
            "6b0079002e00770069006e0064006f00770073002e006f0077006e00650064002d006f00700065006e00760070006e002d0074"
            "00610070002e0076003100000050005200450050004100520049004e00470000003000310032003300340035003600370038"
            "003900610062006300640065006600300031003200330034003500360037003800390061006200630064006500660000002d"
            "0000002d00000052004f004f0054005c004e00450054005c00300030003000300000000000");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())), expected);
    }

    void noRecordReadsAsNone()
    {
        QCOMPARE(int(readOwnerRecord(*m_registry).phase), int(OwnerPhase::None));
        QCOMPARE(m_registry->createKey(ownerKey, ownerKeySecurity), 0u);
        QCOMPARE(int(readOwnerRecord(*m_registry).phase), int(OwnerPhase::None));
    }

    // Damaged stored values: each gives its stage word, never a crash.
    void damagedValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("stageWord");
        auto raw = [](const std::vector<std::uint8_t> &bytes) {
            return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        };
        const int multi = int(RegistryType::MultiString);
        QTest::newRow("two bytes") << multi << QByteArray(2, 'k') << "owner-record-format";
        QTest::newRow("over 1 MiB") << multi << QByteArray(1048578, 'k') << "owner-record-format";
        QTest::newRow("text value") << int(RegistryType::String) << raw(multiString(validStrings()))
                                    << "owner-record-format";
        QStringList four = validStrings();
        four.removeLast();
        QTest::newRow("four strings") << multi << raw(multiString(four)) << "owner-record-fields";
        QStringList emptyFourth = validStrings();
        emptyFourth[3].clear();
        QTest::newRow("empty fourth") << multi << raw(multiString(emptyFourth)) << "owner-record-fields";
        QStringList lowerPhase = validStrings();
        lowerPhase[1] = "preparing";
        QTest::newRow("lower-case phase") << multi << raw(multiString(lowerPhase)) << "owner-record-phase";
        QStringList upperLease = validStrings();
        upperLease[2] = upperLease[2].toUpper();
        QTest::newRow("upper-case lease") << multi << raw(multiString(upperLease)) << "owner-record-identity";
        QStringList otherIdentity = validStrings();
        otherIdentity[0] = "ky.windows.owned-openvpn-tap.v2";
        QTest::newRow("foreign identity") << multi << raw(multiString(otherIdentity)) << "owner-record-identity";
        QStringList tooMany = validStrings();
        for (int i = 0; i < 4097; ++i)
            tooMany << QString("ROOT\\NET\\%1").arg(i);
        QTest::newRow("4097 prior ids") << multi << raw(multiString(tooMany)) << "owner-record-identity";
        QStringList exactly = validStrings();
        for (int i = 0; i < 4096; ++i)
            exactly << QString("ROOT\\NET\\%1").arg(i);
        QTest::newRow("4096 prior ids") << multi << raw(multiString(exactly)) << "";
        // Without its closing NULs the list still ends at the buffer's end.
        auto truncated = multiString(validStrings());
        truncated.resize(truncated.size() - 4);
        QTest::newRow("truncated multi-string") << multi << raw(truncated) << "";
        truncated.resize(truncated.size() - 1);
        QTest::newRow("odd byte count") << multi << raw(truncated) << "owner-record-fields";
    }

    void damagedValue()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, stageWord);
        store(*m_registry, RegistryType(type), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        QCOMPARE(stageOf([&] { readOwnerRecord(*m_registry); }), stageWord);
        QCOMPARE(storedBytes(*m_registry).size(), std::size_t(bytes.size()));
    }

    // Failures of the registry on each path: the stage word, and the stored
    // value as it was before.
    void registryFailure_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("open for reading") << "read" << "open" << "read-owner-key";
        QTest::newRow("query") << "read" << "query-value" << "owner-record-format";
        QTest::newRow("read") << "read" << "read-value" << "read-owner-record";
        QTest::newRow("invalid record") << "write-invalid" << "" << "write-owner-identity";
        QTest::newRow("create key") << "write" << "create-key" << "write-owner-key";
        QTest::newRow("set") << "write" << "set-value" << "flush-owner-record";
        QTest::newRow("flush") << "write" << "flush" << "flush-owner-record";
        QTest::newRow("open for clearing") << "clear" << "open" << "clear-owner-key";
        QTest::newRow("delete value") << "clear" << "delete-value" << "clear-owner-record";
        QTest::newRow("flush clearing") << "clear" << "flush" << "clear-owner-record";
        QTest::newRow("delete key") << "clear" << "delete-key" << "clear-empty-owner-key";
        QTest::newRow("count fails: key stays") << "clear" << "count" << "";
    }

    void registryFailure()
    {
        QFETCH(QString, action);
        QFETCH(QString, operation);
        QFETCH(QString, stageWord);
        OwnerRecord old = preparingRecord();
        old.priorInstanceIds = {u"ROOT\\NET\\0000"};
        writeOwnerRecord(*m_registry, old);
        const auto before = storedBytes(*m_registry);

        if (!operation.isEmpty())
            m_registry->failures().failNext(operation.toStdString(), platform::system_error::AccessDenied);
        OwnerRecord next = preparingRecord();
        next.leaseId = u"ffffffffffffffffffffffffffffffff";
        if (action == "write-invalid")
            next.leaseId = u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
        const QString word = stageOf([&] {
            if (action == "read")
                readOwnerRecord(*m_registry);
            else if (action == "clear")
                clearOwnerRecord(*m_registry);
            else
                writeOwnerRecord(*m_registry, next);
        });
        QCOMPARE(word, stageWord);
        // A deletion is done once asked for; only its flush failed.
        const bool deletedBeforeFailure = stageWord == "clear-empty-owner-key" || (operation == "flush" && action == "clear");
        if (!stageWord.isEmpty() && !deletedBeforeFailure)
            QVERIFY(storedBytes(*m_registry) == before);
        if (operation == "count")
            QCOMPARE(m_registry->openKey(ownerKey), 0u);
    }

    void clearingKeepsOtherValues()
    {
        writeOwnerRecord(*m_registry, preparingRecord());
        QCOMPARE(m_registry->setValue(ownerKey, "Other", RegistryType::Dword, {1, 0, 0, 0}), 0u);
        QCOMPARE(m_registry->flushKey(ownerKey), 0u);
        clearOwnerRecord(*m_registry);
        QCOMPARE(m_registry->openKey(ownerKey), 0u);
        RegistryType type = RegistryType::None;
        std::size_t size = 0;
        QCOMPARE(m_registry->queryValue(ownerKey, ownerValue, type, size), platform::system_error::FileNotFound);
        QCOMPARE(m_registry->queryValue(ownerKey, "Other", type, size), 0u);
        QCOMPARE(int(readOwnerRecord(*m_registry).phase), int(OwnerPhase::None));

        QCOMPARE(m_registry->deleteValue(ownerKey, "Other"), 0u);
        clearOwnerRecord(*m_registry); // no record, but an empty key: it goes
        QCOMPARE(m_registry->openKey(ownerKey), platform::system_error::FileNotFound);
        clearOwnerRecord(*m_registry); // nothing left to clear
    }

    void keyIsWritableByRootOnly()
    {
        writeOwnerRecord(*m_registry, preparingRecord());
        QCOMPARE(m_registry->securityDescriptor(ownerKey), std::string(ownerKeySecurity));
        const auto keyFolder = m_registry->root() / "SOFTWARE" / "KestrelYard" / "OpenVpnUdpAdapter";
        struct stat info{};
        QCOMPARE(::stat(keyFolder.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0755));
        for (const auto &entry : std::filesystem::directory_iterator(keyFolder)) {
            QCOMPARE(::stat(entry.path().c_str(), &info), 0);
            QCOMPARE(info.st_mode & 0022, mode_t(0));
        }

        // An existing key keeps the descriptor it has.
        RegistryStore other(m_registry->root());
        QCOMPARE(other.createKey("SOFTWARE\\Else", "D:(A;;KA;;;WD)"), 0u);
        QCOMPARE(other.createKey("SOFTWARE\\Else", ownerKeySecurity), 0u);
        QCOMPARE(other.securityDescriptor("SOFTWARE\\Else"), std::string("D:(A;;KA;;;WD)"));
    }

    void leaseIds()
    {
        const WideText first = newLeaseId();
        const WideText second = newLeaseId();
        QVERIFY(isLowerHex32(first));
        QVERIFY(isLowerHex32(second));
        QVERIFY(first != second);
        const GuidBytes fixed = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89,
                                 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
        QVERIFY(newLeaseId([&] { return std::optional<GuidBytes>(fixed); })
                == u"abcdef0123456789abcdef0123456789");
        QCOMPARE(stageOf([] { newLeaseId([] { return std::optional<GuidBytes>(); }); }), QString("owner-nonce"));
    }

    void priorIdsCompareWithoutCase()
    {
        OwnerRecord record = preparingRecord();
        record.priorInstanceIds = {u"ROOT\\NET\\0000"};
        QVERIFY(priorInstanceIdsContain(record, u"root\\net\\0000"));
        QVERIFY(!priorInstanceIdsContain(record, u"root\\net\\00000"));
    }
};

QTEST_GUILESS_MAIN(TestOwnerRecord)
#include "tst_ownerrecord.moc"
