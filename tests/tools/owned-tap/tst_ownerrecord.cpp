/*
 * Checks how the owner record is stored, read back, cleared and taken over from an earlier
 * install, using real files in a temporary folder. preparingRecord() and validLines() describe the
 * same valid record, once as a structure and once as its stored lines; the damage rows spoil one
 * thing in those lines. Tests either go through the store and look at the file, or write bytes to
 * the file and let the store read them. ScheduledRecordFile refuses chosen calls, and stageOf() or
 * a caught StageError gives the stage word to compare.
 */
#include <QTest>
#include <QTemporaryDir>

#include "tests/doubles/platform/recordfile/scheduledrecordfile.h"
#include "tools/owned-tap/ownerrecord.h"
#include "stageof.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

using namespace corvel;
using namespace corvel::ownedtap;
using corvel::platform::ScheduledRecordFile;

namespace {

const WideText lease = u"0123456789abcdef0123456789abcdef";

// The smallest record the store accepts: link name, adapter GUID and prior link names stay empty.
OwnerRecord preparingRecord()
{
    OwnerRecord record;
    record.phase = OwnerPhase::Preparing;
    record.identity = ownerIdentity;
    record.leaseId = lease;
    return record;
}

// The lines preparingRecord() is stored as, in order: identity, phase, lease, link name, adapter
// GUID. A "-" stands for an empty field, and lines added after these five are prior link names.
QStringList validLines()
{
    return {QString::fromStdU16String(ownerIdentity), "PREPARING", QString::fromStdU16String(lease), "-", "-"};
}

// The last line is ended too; the reader refuses a text without that final line end.
QByteArray linesText(const QStringList &lines)
{
    return (lines.join('\n') + '\n').toUtf8();
}

// The earlier install's stored value: its type, then the strings as UTF-16LE,
// each ended by a NUL, and one more NUL.
QByteArray earlierValue(const QStringList &strings, std::uint32_t type = 7)
{
    // The type goes in as four bytes, lowest first: 7 becomes 07 00 00 00.
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(type >> (8 * i)));
    for (const QString &text : strings) {
        const auto encoded = toUtf16Bytes(text.toStdU16String(), true);
        bytes.append(reinterpret_cast<const char *>(encoded.data()), qsizetype(encoded.size()));
    }
    // Two zero bytes make one UTF-16 NUL, the one that closes the list.
    return bytes.append(2, '\0');
}

QByteArray contentOf(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Puts bytes on disk without the store's checks, making the folders on the way. The stream is a
// temporary, so the file is closed and complete when this returns.
void writeFile(const std::filesystem::path &path, const QByteArray &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

} // namespace

class TestOwnerRecord : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::filesystem::path m_state;
    std::unique_ptr<ScheduledRecordFile> m_file;
    // Refers to *m_file, so it is declared after it and destroyed first.
    std::unique_ptr<OwnerRecordStore> m_store;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The folder is only named here; the first write creates it, which lets fileIsRootsAlone()
        // check the mode it is given.
        m_state = std::filesystem::path(m_dir->path().toStdString()) / "state";
        m_file = std::make_unique<ScheduledRecordFile>(ownerRecordPath(m_state));
        m_store = std::make_unique<OwnerRecordStore>(OwnerRecordStore{*m_file, earlierOwnerRecordPath(m_state)});
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<QString>("adapterGuid");
        QTest::addColumn<QStringList>("priorIds");
        // The phase column is cast to OwnerPhase: 1 is Preparing, 2 is Owned. The empty names are
        // stored as "-" and must come back empty, not as "-".
        QTest::newRow("preparing with placeholders") << 1 << "" << "" << QStringList();
        QTest::newRow("preparing with a link name")
            << 1 << "kytap0001" << "" << QStringList{"eth0", "kytap0000"};
        QTest::newRow("owned") << 2 << "kytap0001" << "{6B1F0C2A-0000-4000-8000-000000000001}"
                               << QStringList{"kytap0000"};
        // A link's name is bytes; each reads back as it was.
        QTest::newRow("bytes beyond ASCII")
            << 1 << "" << "" << QStringList{QString::fromStdU16String(u"LINUX\\NET\\e\u00e9\u00ff")};
    }

    void roundTrip()
    {
        QFETCH(int, phase);
        QFETCH(QString, linkName);
        QFETCH(QString, adapterGuid);
        QFETCH(QStringList, priorIds);
        OwnerRecord record = preparingRecord();
        record.phase = OwnerPhase(phase);
        record.linkName = linkName.toStdU16String();
        record.adapterGuid = adapterGuid.toStdU16String();
        for (const QString &id : priorIds)
            record.priorLinkNames.push_back(id.toStdU16String());

        writeOwnerRecord(*m_store, record);
        const OwnerRecord back = readOwnerRecord(*m_store);
        QCOMPARE(int(back.phase), phase);
        QVERIFY(back.identity == record.identity);
        QVERIFY(back.leaseId == record.leaseId);
        QVERIFY(back.linkName == record.linkName);
        QVERIFY(back.adapterGuid == record.adapterGuid);
        QVERIFY(back.priorLinkNames == record.priorLinkNames);
    }

    // A round trip would still pass if writer and reader changed together; comparing the file's
    // bytes holds the layout itself in place, so that records already on disk stay readable.
    void storedTextIsOneLinePerField()
    {
        OwnerRecord record = preparingRecord();
        record.priorLinkNames = {u"kytap0000"};
        writeOwnerRecord(*m_store, record);
        QCOMPARE(contentOf(m_file->path()), linesText(validLines() << "kytap0000"));
    }

    void noRecordReadsAsNone()
    {
        QCOMPARE(int(readOwnerRecord(*m_store).phase), int(OwnerPhase::None));
        // Reading must not leave an empty file behind.
        QVERIFY(!std::filesystem::exists(m_file->path()));
    }

    // Damaged stored files: each gives its stage word, never a crash, and
    // stays as it was.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("empty") << QByteArray() << "owner-record-format";
        // One byte more than 1024 * 1024.
        QTest::newRow("over 1 MiB") << QByteArray(1048577, 'k') << "owner-record-format";
        QTest::newRow("no last line end") << linesText(validLines()).chopped(1) << "owner-record-format";
        // Adds a sixth line with nothing in it. An empty value must be written as "-", so a bare
        // line end counts as damage.
        QTest::newRow("empty line") << linesText(validLines() << "") << "owner-record-format";
        QTest::newRow("NUL in a field") << linesText(validLines() << QString(QChar(u'\0'))) << "owner-record-format";
        // The byte 0xff occurs nowhere in valid UTF-8.
        QTest::newRow("broken UTF-8") << linesText(validLines()).append("\xff\n") << "owner-record-format";
        // The bytes c1 81 spell "A" (0x41) in two bytes where one is enough, a form that UTF-8
        // forbids.
        QTest::newRow("overlong UTF-8") << linesText(validLines()).append("\xc1\x81\n") << "owner-record-format";
        QStringList four = validLines();
        four.removeLast();
        // Five fields are the minimum; without the adapter GUID line the text is still well
        // formed, so the word is about fields, not format.
        QTest::newRow("four fields") << linesText(four) << "owner-record-fields";
        QStringList lowerPhase = validLines();
        lowerPhase[1] = "preparing";
        QTest::newRow("lower-case phase") << linesText(lowerPhase) << "owner-record-phase";
        QStringList upperLease = validLines();
        // Upper-casing changes just the letters a to f, and that is enough for a refusal: the
        // lease is never folded to lower case.
        upperLease[2] = upperLease[2].toUpper();
        QTest::newRow("upper-case lease") << linesText(upperLease) << "owner-record-identity";
        QStringList otherIdentity = validLines();
        otherIdentity[0] = "ky.windows.owned-openvpn-tap.v2";
        QTest::newRow("foreign identity") << linesText(otherIdentity) << "owner-record-identity";
        QStringList tooMany = validLines();
        // Short names keep the text near 37 KB, far below 1 MiB, so it is the count that is
        // refused and not the size.
        for (int i = 0; i < 4097; ++i)
            tooMany << QString("link%1").arg(i);
        QTest::newRow("4097 prior ids") << linesText(tooMany) << "owner-record-identity";
        QStringList exactly = validLines();
        for (int i = 0; i < 4096; ++i)
            exactly << QString("link%1").arg(i);
        // The largest count allowed; the empty stage word means that reading succeeds.
        QTest::newRow("4096 prior ids") << linesText(exactly) << "";
    }

    void damagedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, stageWord);
        writeFile(m_file->path(), bytes);
        QCOMPARE(stageOf([&] { readOwnerRecord(*m_store); }), stageWord);
        // The reader neither repairs nor deletes what it cannot read.
        QCOMPARE(contentOf(m_file->path()), bytes);
    }

    // Failures of the file on each path: the stage word, the failed call with
    // its errno, and the stored record as it was before.
    void fileFailure_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("stageWord");
        QTest::newRow("read") << "read" << "read" << "read-owner-record";
        // An empty operation means that no file call is made to fail: the store itself must refuse
        // the record before it touches the file.
        QTest::newRow("invalid record") << "write-invalid" << "" << "write-owner-identity";
        QTest::newRow("line break in a field") << "write-line-break" << "" << "write-owner-identity";
        QTest::newRow("replace") << "write" << "replace" << "flush-owner-record";
        QTest::newRow("remove") << "clear" << "remove" << "clear-owner-record";
    }

    void fileFailure()
    {
        QFETCH(QString, action);
        QFETCH(QString, operation);
        QFETCH(QString, stageWord);
        // The prior name and the lease make this record differ from the next one, so even a
        // partial overwrite would show in the final comparison.
        OwnerRecord old = preparingRecord();
        old.priorLinkNames = {u"kytap0000"};
        writeOwnerRecord(*m_store, old);
        const QByteArray before = contentOf(m_file->path());

        // Scheduled after the first write, which has to succeed.
        if (!operation.isEmpty())
            m_file->failures().failNext(operation.toStdString(), EACCES);
        OwnerRecord next = preparingRecord();
        next.leaseId = u"ffffffffffffffffffffffffffffffff";
        if (action == "write-invalid")
            next.leaseId = u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
        // Stored as it is, this single name would read back as two lines, "kytap0000" and "OWNED".
        if (action == "write-line-break")
            next.priorLinkNames = {u"kytap0000\nOWNED"};
        std::optional<platform::Failure> cause;
        try {
            if (action == "read")
                readOwnerRecord(*m_store);
            else if (action == "clear")
                clearOwnerRecord(*m_store);
            else
                writeOwnerRecord(*m_store, next);
            // Reached when nothing was thrown; QFAIL records the failure and returns from the
            // test.
            QFAIL("no stage failed");
        } catch (const StageError &error) {
            QCOMPARE(QString::fromStdString(error.stageWord()), stageWord);
            cause = error.cause();
        }
        // A cause belongs to a refused file call alone; a record refused by the store's own checks
        // carries none.
        QCOMPARE(cause.has_value(), !operation.isEmpty());
        if (cause)
            QVERIFY(cause->is(EACCES));
        QCOMPARE(contentOf(m_file->path()), before);
    }

    // Clears twice: the second call finds no file and must still return without a StageError.
    void clearingRemovesTheFile()
    {
        writeOwnerRecord(*m_store, preparingRecord());
        clearOwnerRecord(*m_store);
        QVERIFY(!std::filesystem::exists(m_file->path()));
        QCOMPARE(int(readOwnerRecord(*m_store).phase), int(OwnerPhase::None));
        clearOwnerRecord(*m_store); // nothing left to clear
    }

    // Another user reads neither the lease nor the adapter's name.
    void fileIsRootsAlone()
    {
        // With no umask the modes seen below are those the code asked for. Under a umask of 077, a
        // file requested with 0666 would also come out as 0600 and hide the mistake.
        const mode_t mask = ::umask(0);
        writeOwnerRecord(*m_store, preparingRecord());
        ::umask(mask);
        struct stat info{};
        QCOMPARE(::stat(m_file->path().c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also holds.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(m_state.c_str(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QVERIFY(!std::filesystem::exists(m_file->path().string() + ".tmp"));
    }

    // An install over an earlier one keeps its adapter: the earlier record
    // is read once, moved into the file, and its value and key go.
    void earlierRecordMovesOnce()
    {
        const QStringList owned = {QString::fromStdU16String(ownerIdentity), "OWNED", QString::fromStdU16String(lease),
                                   "ROOT\\NET\\0003", "{6B1F0C2A-0000-4000-8000-000000000001}", "ROOT\\NET\\0000"};
        const std::filesystem::path earlier = earlierOwnerRecordPath(m_state);
        writeFile(earlier, earlierValue(owned));
        // A second file beside the value: the folder can go only if this one is removed as well.
        writeFile(earlier.parent_path() / ".security", "D:P(A;;KA;;;SY)");

        // Reading does the move: this call also writes the new file and deletes the earlier
        // record.
        const OwnerRecord moved = readOwnerRecord(*m_store);
        QCOMPARE(int(moved.phase), int(OwnerPhase::Owned));
        QVERIFY(moved.linkName == u"ROOT\\NET\\0003");
        QVERIFY(moved.adapterGuid == u"{6B1F0C2A-0000-4000-8000-000000000001}");
        QVERIFY(moved.priorLinkNames == std::vector<WideText>{u"ROOT\\NET\\0000"});
        // Fields and their order are the same in both forms, so the old strings become the new
        // lines unchanged.
        QCOMPARE(contentOf(m_file->path()), linesText(owned));
        QVERIFY(!std::filesystem::exists(earlier));
        QVERIFY(!std::filesystem::exists(earlier.parent_path()));

        // From now on the file alone holds the record.
        clearOwnerRecord(*m_store);
        QCOMPARE(int(readOwnerRecord(*m_store).phase), int(OwnerPhase::None));
    }

    void damagedEarlierRecordChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("stageWord");
        // The type takes four of the six bytes, which leaves room for a single UTF-16 unit.
        QTest::newRow("too short") << QByteArray(6, '\0') << "earlier-owner-record";
        // The strings are valid here; the type number alone makes the value unacceptable.
        QTest::newRow("text value") << earlierValue(validLines(), 1) << "earlier-owner-record";
        QStringList four = validLines();
        four.removeLast();
        // Once decoded, the strings pass through the same field checks as the file, hence the same
        // stage words.
        QTest::newRow("four strings") << earlierValue(four) << "owner-record-fields";
        QStringList upperLease = validLines();
        upperLease[2] = upperLease[2].toUpper();
        QTest::newRow("upper-case lease") << earlierValue(upperLease) << "owner-record-identity";
    }

    void damagedEarlierRecordChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, stageWord);
        const std::filesystem::path earlier = earlierOwnerRecordPath(m_state);
        writeFile(earlier, bytes);
        QCOMPARE(stageOf([&] { readOwnerRecord(*m_store); }), stageWord);
        QCOMPARE(contentOf(earlier), bytes);
        // No file may appear, or the next read would take it for the record and pass over the
        // earlier one.
        QVERIFY(!std::filesystem::exists(m_file->path()));
    }

    // The earlier record stays until the file holds it.
    void earlierRecordStaysWhenTheMoveFails()
    {
        const std::filesystem::path earlier = earlierOwnerRecordPath(m_state);
        const QByteArray bytes = earlierValue(validLines());
        writeFile(earlier, bytes);
        // Refuses one replace call, so the first read fails while storing and the second can
        // finish the move.
        m_file->failures().failNext("replace", ENOSPC);
        QCOMPARE(stageOf([&] { readOwnerRecord(*m_store); }), QString("flush-owner-record"));
        QCOMPARE(contentOf(earlier), bytes);
        // The retry still finds the lease and phase in the earlier record; had it been deleted
        // before the write, this would read as None.
        QCOMPARE(int(readOwnerRecord(*m_store).phase), int(OwnerPhase::Preparing));
        QVERIFY(!std::filesystem::exists(earlier));
    }

    void leaseIds()
    {
        const WideText first = newLeaseId();
        const WideText second = newLeaseId();
        QVERIFY(isLowerHex32(first));
        QVERIFY(isLowerHex32(second));
        QVERIFY(first != second);
        // Sixteen bytes become 32 digits in array order, two for each byte: 0xAB gives "ab", 0x01
        // gives "01" with its leading zero kept.
        const GuidBytes fixed = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89,
                                 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89};
        QVERIFY(newLeaseId([&] { return std::optional<GuidBytes>(fixed); })
                == u"abcdef0123456789abcdef0123456789");
        // A source that yields no bytes must end in a stage error rather than in a lease that is
        // empty or predictable.
        QCOMPARE(stageOf([] { newLeaseId([] { return std::optional<GuidBytes>(); }); }), QString("owner-nonce"));
    }

    // Link names tell case apart: "KYTAP0000" is another link.
    void priorLinkNamesCompareExactly()
    {
        OwnerRecord record = preparingRecord();
        record.priorLinkNames = {u"eth0", u"kytap0000"};
        QVERIFY(priorLinkNamesContain(record, u"kytap0000"));
        QVERIFY(!priorLinkNamesContain(record, u"KYTAP0000"));
        // One digit longer than a listed name: whole names are compared, so a shared beginning
        // does not count.
        QVERIFY(!priorLinkNamesContain(record, u"kytap00000"));
    }
};

QTEST_GUILESS_MAIN(TestOwnerRecord)
#include "tst_ownerrecord.moc"
