/*
 * Runs the owned-tap command inside the test process, with network links held in memory and with
 * the module, the lock folder and the owner record as real files in a temporary folder. init()
 * builds a working machine before each row, makeScene() bends it into the row's starting state,
 * and a failure may be scheduled on top. run() hands the arguments to runOwnedTap() and collects
 * exit code, output and error text, from which RunResult::stage() cuts the word to compare. Scenes
 * come before failures, because some scenes need a successful ensure run first.
 */
#include <QTest>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tests/doubles/platform/recordfile/scheduledrecordfile.h"
#include "tests/doubles/platform/devices/inmemorytunlinks.h"
#include "tools/owned-tap/linkguid.h"
#include "tests/support/fixtureunavailable.h"
#include "tools/owned-tap/adapterclassification.h"
#include "tools/owned-tap/ownedtapcommand.h"

using namespace corvel::ownedtap;
using namespace corvel::platform;

namespace {

// Has the form of a valid lease, 32 lower-case hex digits. The remove-stale-lease row relies on it
// differing from the lease in the owned record.
const QString kOtherLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherGuid = QStringLiteral("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}");
// Derived from the name of the link that init() adds, so it names a device that is present but not
// owned.
const QString kNicGuid = QString::fromStdString(bracedGuidText(guidForLinkName("eth0")));

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Takes what follows the first ": " and cuts it at the first " (". "KY owned adapter:
    // create-owned-adapter (create failed with EIO: ...)" gives "create-owned-adapter"; empty
    // error text gives an empty word.
    QString stage() const
    {
        const QString line = QString::fromUtf8(err).trimmed();
        return line.section(QLatin1String(": "), 1).section(QLatin1String(" ("), 0, 0);
    }
};

QByteArray contentOf(std::FILE *file)
{
    // The command leaves the position at the end of what it wrote, and a stream needs
    // repositioning between writing and reading.
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, qsizetype(n));
    // Closing also deletes the file, as it came from tmpfile(), so each stream can be read here
    // once.
    std::fclose(file);
    return bytes;
}

TunLinkState ordinaryNic()
{
    return {"eth0", "Ethernet", {}, false, true};
}

} // namespace

// Every stage word the operations name where links in memory can provoke
// it, one row each: the run fails with that word, exit code 2 and nothing on
// standard output.
class TestOwnedTapStages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void stageWords_data();
    void stageWords();
    void createdAdapterErrorIsTheKernelsErrno();

private:
    RunResult run(const QStringList &arguments);
    void ensureOwned();
    void makeScene(const QString &scene);
    OwnerRecord record() { return readOwnerRecord(m_machine->ownerRecords); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScheduledRecordFile> m_recordFile;
    std::unique_ptr<InMemoryTunLinks> m_links;
    // Declared after the two doubles it refers to, so that it is destroyed before them.
    std::unique_ptr<OwnedTapMachine> m_machine;
    QString m_module;
    QString m_base;
};

void TestOwnedTapStages::initTestCase()
{
    // The machine-wide lock lives in a folder only root may enter.
    if (::geteuid() != 0)
        KY_FIXTURE_UNAVAILABLE("the machine-wide lock needs root");
}

// QTest calls this before each data row, so no link, record or scheduled failure carries over from
// one row to the next.
void TestOwnedTapStages::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tool compares final paths: the folders are named as they resolve.
    m_base = QFileInfo(m_dir->path()).canonicalFilePath();
    const QString app = m_base + "/Program Files/KestrelYard";
    QVERIFY(QDir().mkpath(app));
    m_module = app + "/ky-owned-tap";
    // Opening for writing creates the file, and an empty one is enough for the successful runs.
    QFile module(m_module);
    QVERIFY(module.open(QIODevice::WriteOnly));
    QVERIFY(QDir().mkpath(m_dir->filePath("locks")));
    // Set explicitly, since the mode mkpath() gives depends on the umask, and a folder open to
    // others is refused with lock-security.
    QVERIFY(::chmod(QFile::encodeName(m_dir->filePath("locks")).constData(), 0700) == 0);
    m_recordFile = std::make_unique<ScheduledRecordFile>(ownerRecordPath(m_dir->filePath("state").toStdString()));
    m_links = std::make_unique<InMemoryTunLinks>();
    m_links->add(ordinaryNic());
    // The functions stand in for the system: the caller is an administrator, the module path is
    // m_module with its length returned, and waiting returns at once. The doubles are passed by
    // reference, so later changes to links or failures reach the command.
    m_machine = std::make_unique<OwnedTapMachine>(OwnedTapMachine {
        *m_links, { *m_recordFile, {} }, (m_base + "/Program Files").toStdString(), (m_base + "/locks").toStdString(),
        [] { return true; },
        [this](std::size_t, std::string &path) {
            path = m_module.toStdString();
            return path.size();
        },
        [](std::chrono::milliseconds) {}, {}, {} });
}

RunResult TestOwnedTapStages::run(const QStringList &arguments)
{
    std::vector<std::string> words { "ky-owned-tap" };
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    // These pointers look into the strings in words, which must therefore not change until the
    // command has returned.
    std::vector<const char *> argv;
    for (const auto &word : words)
        argv.push_back(word.c_str());
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    RunResult result;
    result.exitCode = runOwnedTap(int(argv.size()), argv.data(), *m_machine, out, err);
    result.out = contentOf(out);
    result.err = contentOf(err);
    return result;
}

void TestOwnedTapStages::ensureOwned()
{
    const RunResult ensured = run({ "ensure" });
    QCOMPARE(ensured.exitCode, 0);
    // Exit code 0 is not enough: the scenes built on this take the link name and the lease from
    // the Owned record.
    QCOMPARE(record().phase, OwnerPhase::Owned);
}

// Changes the machine that init() built into the named starting state. Scenes that need an owned
// adapter get it from a real ensure run, the others are planted directly.
void TestOwnedTapStages::makeScene(const QString &scene)
{
    if (scene == "owned") {
        ensureOwned();
    } else if (scene == "owned-not-ready" || scene == "owned-stays-down") {
        ensureOwned();
        // A link that is down makes the next ensure bring it up. In owned-not-ready the row has
        // that call refused; in owned-stays-down the call is ignored and the link never becomes
        // ready.
        m_links->find(narrow(record().linkName))->up = false;
        m_links->setUpIgnored(scene == "owned-stays-down");
    } else if (scene == "mismatch") {
        // The owned link's alias differs from the record's name only in case.
        ensureOwned();
        // Lease marker and link name stay as they were, so the alias alone must be enough for a
        // mismatch.
        const OwnerRecord owned = record();
        m_links->find(narrow(owned.linkName))->alias = narrow(lowerCased(ownedAdapterName(owned.leaseId)));
    } else if (scene == "pending") {
        // Ended after the link was made: it carries the lease, was renamed
        // meanwhile, and the record is not Owned yet.
        OwnerRecord pending;
        pending.phase = OwnerPhase::Preparing;
        pending.identity = ownerIdentity;
        pending.leaseId = widen(kOtherLease.toStdString());
        pending.linkName = u"kytap0000";
        pending.priorLinkNames = { u"eth0" };
        writeOwnerRecord(m_machine->ownerRecords, pending);
        // The marker holds the same lease as the record, which ties the link to it although the
        // alias is wrong.
        m_links->add({"kytap0000", "Some other name", {"kylease-" + kOtherLease.toStdString()}, true, false});
    } else if (scene == "stray-marker") {
        m_links->add({"eth7", "", {"kylease-" + kOtherLease.toStdString()}, false, true});
    } else if (scene == "4097-links") {
        // Together with eth0 from init() these 4096 links make 4097.
        for (int i = 0; i < 4096; ++i)
            m_links->add({"veth" + std::to_string(i), "", {}, false, true});
    } else if (scene == "open-lock-folder") {
        QVERIFY(::chmod(QFile::encodeName(m_dir->filePath("locks")).constData(), 0755) == 0);
    } else if (scene == "lock-file-is-folder") {
        // A folder at the lock file's path cannot be opened as a lock file, even by root.
        QVERIFY(QDir().mkpath(m_dir->filePath("locks/") + ownedTapLockName));
    } else if (scene == "not-administrator") {
        m_machine->isAdministrator = [] { return false; };
    } else if (scene == "no-module-path") {
        // A length of zero means that no path could be found.
        m_machine->modulePath = [](std::size_t, std::string &) { return std::size_t(0); };
    } else if (scene == "no-program-files") {
        m_machine->programFilesFolder.clear();
    } else if (scene == "no-module") {
        QVERIFY(QFile::remove(m_module));
    } else if (scene == "damaged-record") {
        // Written past the record store and its checks; a single character without a line end is
        // no valid record.
        QVERIFY(m_recordFile->replace("x"));
    } else {
        // A misspelt scene name ends here and fails, instead of passing as an unchanged machine.
        QCOMPARE(scene, QStringLiteral("clean"));
    }
}

void TestOwnedTapStages::stageWords_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("failing"); // "links|record:operation:occurrence"
    QTest::addColumn<QString>("stage");

    const QStringList ensure { "ensure" };
    const QStringList remove { "remove-owned" };
    const QStringList query { "query" };
    // The stage word serves as the row's name too, so a failing row shows at once which word went
    // missing.
    auto row = [](const char *stage, const QString &scene, const QStringList &arguments, const QString &failing = {}) {
        QTest::newRow(stage) << scene << arguments << failing << QString::fromLatin1(stage);
    };
    row("administrator-required", "not-administrator", ensure);
    row("helper-location", "no-module-path", ensure);
    row("program-files", "no-program-files", ensure);
    row("lock-security", "open-lock-folder", ensure);
    row("owner-lock", "lock-file-is-folder", ensure);
    row("open-owned-path", "no-module", ensure);
    row("enumerate-adapters", "clean", ensure, "links:links:1");
    row("adapter-count", "4097-links", query);
    // The same mismatch has a word of its own for each command: see remove-owner-mismatch and
    // query-owner-mismatch below.
    row("owner-mismatch", "mismatch", ensure);
    row("create-owned-adapter", "clean", ensure, "links:create:1");
    row("pending-name-restore", "pending", ensure, "links:set-alias:1");
    row("enable-owned-adapter", "owned-not-ready", ensure, "links:set-up:1");
    row("owned-driver-ready", "owned-stays-down", ensure);
    row("remove-stale-lease", "owned", { "remove-owned-lease", kOtherLease });
    row("remove-lease-marker-still-present", "stray-marker", { "remove-owned-lease", kOtherLease });
    row("remove-owner-mismatch", "mismatch", remove);
    row("unowned-device-still-present", "clean", { "remove-owned", kNicGuid });
    row("remove-expected-owner", "owned", { "remove-owned", kOtherGuid });
    row("remove-owned-adapter", "owned", remove, "links:remove:1");
    row("remove-pending-device", "pending", remove, "links:remove:1");
    row("query-owner-mismatch", "mismatch", query);
    row("query-missing-record-marker-still-present", "stray-marker", query);
    row("owner-record-format", "damaged-record", query);
    row("read-owner-record", "owned", query, "record:read:1");
    row("flush-owner-record", "clean", ensure, "record:replace:1");
    row("clear-owner-record", "owned", remove, "record:remove:1");
}

void TestOwnedTapStages::stageWords()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, arguments);
    QFETCH(QString, failing);
    QFETCH(QString, stage);
    makeScene(scene);
    if (!failing.isEmpty()) {
        // For example "links:set-alias:1" refuses the first set-alias call on the links with
        // EACCES; a first part other than "links" selects the record file.
        const QStringList parts = failing.split(':');
        FailureSchedule &failures = parts[0] == "links" ? m_links->failures() : m_recordFile->failures();
        failures.failOn(parts[1].toStdString(), parts[2].toInt(), EACCES);
    }
    const RunResult failed = run(arguments);
    QCOMPARE(failed.stage(), stage);
    QCOMPARE(failed.exitCode, 2);
    QVERIFY(failed.out.isEmpty());
    // The line names the stage, and the failed call with its errno where the
    // system refused one; never a number of another system's.
    QVERIFY(failed.err.startsWith("KY owned adapter: " + stage.toUtf8()));
    // Rows without a scheduled failure break a rule or a file instead, so their line may end
    // differently.
    if (!failing.isEmpty())
        QVERIFY2(failed.err.endsWith(" failed with EACCES: Permission denied)\n"), failed.err.constData());
    QVERIFY(!failed.err.contains("Windows"));
}

void TestOwnedTapStages::createdAdapterErrorIsTheKernelsErrno()
{
    m_links->failures().failOn("create", 1, EIO);
    const RunResult failed = run({ "ensure" });
    QCOMPARE(failed.exitCode, 2);
    // Compares the whole line, so stage, call, errno name and system text are all fixed here. EIO
    // differs from the EACCES of the rows above, so a constant text could not pass both.
    QCOMPARE(QString::fromUtf8(failed.err),
             QStringLiteral("KY owned adapter: create-owned-adapter (create failed with EIO: Input/output error)\n"));
    // The Preparing record stays; the next run resumes from it.
    QCOMPARE(record().phase, OwnerPhase::Preparing);
    // Only the first create was to fail, so this one goes through.
    QCOMPARE(run({ "ensure" }).exitCode, 0);
    QCOMPARE(record().phase, OwnerPhase::Owned);
}

QTEST_GUILESS_MAIN(TestOwnedTapStages)
#include "tst_ownedtapstages.moc"
