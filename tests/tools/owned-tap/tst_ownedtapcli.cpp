/*
 * Exercises the owned TAP tool end to end: it starts the binary as a child process, captures its
 * exit code, output and error line, and compares them with what the kernel lists as links and what
 * the owner record holds on disk. The first slot builds the folders, installs the copies and
 * enters the namespace that later slots use, and toolEnvironment() passes those folders to each
 * run through environment variables. Tests go through runTool(), or startHoldingTheLock() when a
 * run must stay alive, then check links() and storedRecord(). Since namespace and state folder are
 * shared, cleanup() has to empty both between tests. The last two tests drive the same tool
 * through the service's client classes and through a real OpenVPN tunnel.
 */
#include <QTest>
#include <QStandardPaths>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/ownedadapter/ownedadapterstate.h"
#include "platform/network/linuxroutetable.h"
#include "platform/recordfile/recordfile.h"
#include "service/processes/ownedtapadapterclient.h"
#include "service/processes/ownedtaptoolrunner.h"
#include "support/openvpnnamespacelab.h"
#include "support/testpki.h"
#include "tests/support/buildpath.h"
#include "tools/owned-tap/linkguid.h"
#include "tools/owned-tap/ownerrecord.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel::ownedtap;

namespace {

// Compared byte for byte with a run's output, so field order, spacing and the closing newline all
// count. It is the answer both to a query when nothing is owned and to a removal that succeeded or
// had nothing to remove.
const QByteArray kCleanLine = R"({"schema":"ky.windows.owned-tap.v1","hasOwner":false,"ready":false,"leaseId":"","guid":"","link":""})"
                              "\n";
// Exit code of a run told to stop after a named step. It differs from 0 for success and 2 for a
// refusal, so a run that failed by itself before reaching the step is not taken for one that
// stopped there.
constexpr int kEndedAfterStep = 70;

// Result of one finished run. The defaults stand for a run without a usable result: -1 equals none
// of the exit codes the tests expect, so a hung or crashed tool fails the first comparison.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;

    // Output that is not a JSON object gives an empty object, whose lookups yield false or an
    // empty string, so a QVERIFY on "ready" fails instead of crashing.
    QJsonObject answer() const { return QJsonDocument::fromJson(out).object(); }
    // The stage word of the error line.
    QString stage() const
    {
        // For example "KY owned adapter: owner-busy (5)\n" loses its 18 character prefix, then the
        // newline, then everything from " (" on, leaving "owner-busy". A line without the prefix
        // comes back whole, so a failed comparison prints what the tool really said.
        const QString line = QString::fromUtf8(err);
        const QString prefix = QStringLiteral("KY owned adapter: ");
        return line.startsWith(prefix) ? line.mid(prefix.size()).trimmed().section(QLatin1String(" ("), 0, 0) : line;
    }
};

// mkpath() creates missing parents and also succeeds on an existing folder, but its modes depend
// on the umask. The chmod gives the exact mode, and only to the last folder of the path.
bool makeFolder(const QString &path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Puts a runnable copy of a binary at the given path; the mode is set explicitly so that "nobody"
// can run it too.
bool install(const QString &from, const QString &to)
{
    // QFile::copy() refuses to overwrite, so an older copy has to go first. The result is ignored
    // because a missing file is the usual case.
    QFile::remove(to);
    return QFile::copy(from, to) && ::chmod(QFile::encodeName(to).constData(), 0755) == 0;
}

} // namespace

// The owned TAP tool as the service runs it: the test build installed into a
// Program Files folder of the test's own, run as a process inside a network
// namespace of the test's own, with `ip -j link` as the independent witness.
class TestOwnedTapCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Qt Test calls a slot ending in _data once to fill the table, then runs the slot of the same
    // name once per row, with cleanup() after each row.
    void argumentErrors_data();
    void argumentErrors();
    void cleanQueryForEveryCaller();
    void callerAndLocationChecks_data();
    void callerAndLocationChecks();
    void deliverableIgnoresTestOverrides();
    void ensureMakesOneReadyLinkAndRemovalsDeleteIt();
    void unknownLeaseRemovalChangesNothing();
    void strayMarkedLinkFailsQuery();
    void secondEnsureWaitsForTheLockThenTakesItFromADeadHolder();
    void ensureResumesAfterEachDurableStep_data();
    void ensureResumesAfterEachDurableStep();
    void damagedOwnerRecordChangesNothing();
    void linkWithoutItsLeaseIsNeverTouched();
    void foreignLinkKeepsItsNameAndLeftoverPassingLinkGoes();
    void serviceClientContract();
    void openVpnTunnelRunsOverTheLink();

private:
    // Entries in extra win over the usual tool environment, and an empty program means the
    // installed copy.
    ToolRun runTool(const QStringList &arguments, const QProcessEnvironment &extra = {}, bool asNobody = false,
                    const QString &program = {}) const;
    // An "ensure" that pauses once it holds the lock.
    bool startHoldingTheLock(QProcess &holder, const QTemporaryDir &pause) const;
    ToolRun runAt(const QString &program, const QStringList &arguments) const { return runTool(arguments, {}, false, program); }
    QProcessEnvironment toolEnvironment() const;
    QJsonArray links() const;
    QJsonObject linkNamed(const QString &name) const;
    QStringList ownedLinkNames() const;
    QByteArray storedRecord() const;
    bool ownerRecordExists() const;
    bool deleteLink(const QString &name) const { return m_namespace->ip({ "link", "delete", name }); }

    // Set in initTestCase() and used by nearly every helper below, so none of them may run before
    // it has succeeded.
    std::unique_ptr<TestNetworkNamespace> m_namespace;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_programFiles;
    QString m_installed;
    QString m_elsewhere;
    QString m_junctionFiles;
    QString m_state;
    QString m_locks;
};

void TestOwnedTapCli::initTestCase()
{
    if (::geteuid() != 0)
        KY_FIXTURE_UNAVAILABLE("the owned TAP tool's links need root");
    if (!QFile::exists("/dev/net/tun"))
        KY_FIXTURE_UNAVAILABLE("no /dev/net/tun");
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        KY_FIXTURE_UNAVAILABLE("setpriv (util-linux) is missing");
    // Entering the namespace here is what lets runTool() start the tool directly: a child process
    // inherits its parent's network namespace.
    m_namespace = std::make_unique<TestNetworkNamespace>(QStringLiteral("otap"));
    const QString error = m_namespace->enter();
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE(error);

    // Under /tmp, so "nobody" can reach the installed copy and the owner record.
    m_root = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ky-otap-XXXXXX"));
    QVERIFY(m_root->isValid());
    const QString root = m_root->path();
    // QTemporaryDir creates its folder for the owner alone, so without this mode "nobody" could
    // not pass through it to the tool.
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
    m_programFiles = root + "/Program Files";
    const QString appFolder = m_programFiles + "/KestrelYard";
    // The first call creates both levels but sets the mode of the inner one only; the second call
    // finds the outer folder present and just sets its mode.
    QVERIFY(makeFolder(appFolder, 0755) && makeFolder(m_programFiles, 0755));
    m_installed = appFolder + "/ky-owned-tap";
    QVERIFY(install(ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"), m_installed));

    // A copy elsewhere, and a Program Files folder whose KestrelYard is a link to it.
    QVERIFY(makeFolder(root + "/elsewhere", 0755));
    m_elsewhere = root + "/elsewhere/ky-owned-tap";
    QVERIFY(install(ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"), m_elsewhere));
    m_junctionFiles = root + "/Junction Files";
    QVERIFY(makeFolder(m_junctionFiles, 0755));
    // Through this link the tool's path reads like a proper installation path although the file
    // lies in the other folder. That makes a case which comparing path text alone would let
    // through.
    QVERIFY(QFile::link(root + "/elsewhere", m_junctionFiles + "/KestrelYard"));

    m_state = root + "/state";
    QVERIFY(makeFolder(m_state, 0755));
    m_locks = root + "/locks";
    // Closed to everyone but root, while the state folder above is readable by all. A query run as
    // "nobody" must therefore manage without entering the lock folder.
    QVERIFY(makeFolder(m_locks, 0700));
}

void TestOwnedTapCli::cleanupTestCase()
{
    m_namespace.reset();
    m_root.reset();
}

// Takes the list of names first and then deletes. A failed delete is ignored: removing one end of
// a veth pair removes its peer as well, so the peer's own turn finds nothing.
void TestOwnedTapCli::cleanup()
{
    // Every test starts from a clean namespace and no owner record.
    for (const QString &name : ownedLinkNames())
        deleteLink(name);
    QFile::remove(QString::fromStdString(ownerRecordPath(m_state.toStdString())));
}

// Starts from the test's own environment so that PATH and the like survive, then points the test
// build at the three folders made in initTestCase(). Tests that need another folder override a
// single entry.
QProcessEnvironment TestOwnedTapCli::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KY_OWNED_TAP_TEST_PROGRAM_FILES", m_programFiles);
    environment.insert("KY_OWNED_TAP_TEST_STATE", m_state);
    environment.insert("KY_OWNED_TAP_TEST_LOCKS", m_locks);
    return environment;
}

ToolRun TestOwnedTapCli::runTool(const QStringList &arguments, const QProcessEnvironment &extra, bool asNobody,
                                 const QString &program) const
{
    QProcessEnvironment environment = toolEnvironment();
    // Inserted after the defaults, so a key present in both takes the caller's value; the linked
    // installation folder case relies on this.
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    const QString tool = program.isEmpty() ? m_installed : program;
    ky::test::TestProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    // setpriv replaces itself with the tool, so exit code and output are the tool's own. The
    // supplementary groups are cleared because root's would otherwise remain, and "--" keeps
    // setpriv from reading the tool's arguments as its options.
    if (asNobody)
        process.start("setpriv", QStringList { "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", tool } + arguments);
    else
        process.start(tool, arguments);
    ToolRun run;
    // After the kill a second wait is needed to collect the child before the QProcess is
    // destroyed. The run returned then still has exit code -1 and no output.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = timer.elapsed();
    // exitCode() means something only after a normal exit, so death by a signal is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Starts an "ensure" and returns once the tool has created the file "paused" in the given folder,
// which is the sign that it holds the lock. False means the file did not appear in time. On
// success the holder is still running, and the caller has to end it.
bool TestOwnedTapCli::startHoldingTheLock(QProcess &holder, const QTemporaryDir &pause) const
{
    QProcessEnvironment environment = toolEnvironment();
    environment.insert("KY_OWNED_TAP_TEST_PAUSE", pause.path());
    holder.setProcessEnvironment(environment);
    holder.start(m_installed, { "ensure" });
    // Thirty seconds is only an upper limit; the file is looked for every 10 ms, so the usual wait
    // is short.
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(pause.filePath("paused")) && !deadline.hasExpired() && holder.state() != QProcess::NotRunning)
        QThread::msleep(10);
    return QFile::exists(pause.filePath("paused"));
}

// Asks ip rather than the tool, so a wrong answer from the tool cannot confirm itself. The -d
// option adds the "linkinfo" part, from which tests read the link's kind and its persist flag.
QJsonArray TestOwnedTapCli::links() const
{
    ky::test::TestProcess ip;
    ip.start("ip", { "-n", m_namespace->name(), "-j", "-d", "link", "show" });
    if (!ip.waitForFinished(10000))
        return {};
    return QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
}

QJsonObject TestOwnedTapCli::linkNamed(const QString &name) const
{
    for (const QJsonValue &link : links()) {
        if (link["ifname"].toString() == name)
            return link.toObject();
    }
    return {};
}

// Returns every link except the loopback, whoever made it. In a namespace used by these tests
// alone that equals the tool's links, unless the test added some itself; an empty list proves that
// no link at all was left.
QStringList TestOwnedTapCli::ownedLinkNames() const
{
    QStringList names;
    for (const QJsonValue &link : links()) {
        const QString name = link["ifname"].toString();
        if (name != QLatin1String("lo"))
            names.append(name);
    }
    return names;
}

// The raw bytes, so that two calls can show that a record was not rewritten. A missing record
// reads as empty.
QByteArray TestOwnedTapCli::storedRecord() const
{
    QFile record(QString::fromStdString(ownerRecordPath(m_state.toStdString())));
    return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

bool TestOwnedTapCli::ownerRecordExists() const
{
    return QFileInfo::exists(QString::fromStdString(ownerRecordPath(m_state.toStdString())));
}

// Each row breaks one rule, from the number of arguments through the name of the operation to the
// form of its argument. Lease digits must be lower case and exactly 32, so a lease in capitals is
// refused.
void TestOwnedTapCli::argumentErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stage");
    const QString single = "single-operation-required";
    const QString unexpected = "unexpected-operation-argument";
    QTest::newRow("no argument") << QStringList {} << single;
    QTest::newRow("three arguments") << QStringList { "query", "a", "b" } << single;
    QTest::newRow("frob") << QStringList { "frob" } << "unknown-operation";
    QTest::newRow("operation in capitals") << QStringList { "Query" } << "unknown-operation";
    QTest::newRow("query x") << QStringList { "query", "x" } << unexpected;
    QTest::newRow("ensure x") << QStringList { "ensure", "x" } << unexpected;
    QTest::newRow("remove-owned-lease alone") << QStringList { "remove-owned-lease" } << unexpected;
    QTest::newRow("lease in capitals") << QStringList { "remove-owned-lease", "0123456789ABCDEF0123456789ABCDEF" } << unexpected;
    QTest::newRow("lease of 31 digits") << QStringList { "remove-owned-lease", "0123456789abcdef0123456789abcde" } << unexpected;
    QTest::newRow("GUID without braces")
        << QStringList { "remove-owned", "3f2504e0-4f89-41d3-9a0c-0305e82c3301" } << unexpected;
}

// Compares the complete error text rather than stage(), so extra lines or a trailing detail in
// brackets would fail here.
void TestOwnedTapCli::argumentErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stage);
    const ToolRun run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("KY owned adapter: %1\n").arg(stage));
}

void TestOwnedTapCli::cleanQueryForEveryCaller()
{
    QCOMPARE(runTool({ "query" }).out, kCleanLine);
    const ToolRun nobody = runTool({ "query" }, {}, true);
    QCOMPARE(nobody.exitCode, 0);
    QCOMPARE(nobody.out, kCleanLine);
    QVERIFY(nobody.err.isEmpty());

    // A GUID in capitals is a well-formed argument; nothing is owned, so nothing changes.
    const ToolRun removal = runTool({ "remove-owned", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}" });
    QCOMPARE(removal.exitCode, 0);
    QCOMPARE(removal.out, kCleanLine);

    // "query" takes no lock: it answers while another run holds it.
    QTemporaryDir pause;
    // Declared after the pause folder and so destroyed before it.
    ky::test::TestProcess holder;
    QVERIFY(startHoldingTheLock(holder, pause));
    // Run as "nobody" on purpose: this shows at once that the query neither waits for the lock nor
    // needs the rights to take it.
    const ToolRun query = runTool({ "query" }, {}, true);
    QCOMPARE(query.exitCode, 0);
    QCOMPARE(query.out, kCleanLine);
    ::kill(pid_t(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(10000));
}

void TestOwnedTapCli::callerAndLocationChecks_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("stage");
    QTest::newRow("copy in another folder") << "elsewhere" << false << "installed-helper-required";
    QTest::newRow("installation folder is a link") << "junction" << false << "installed-helper-required";
    QTest::newRow("not an administrator") << "installed" << true << "administrator-required";
}

// Tries every changing operation from a wrong place or as a wrong caller, then a query under the
// same conditions. The refusals must leave neither link nor record, and the query must still
// answer.
void TestOwnedTapCli::callerAndLocationChecks()
{
    QFETCH(QString, where);
    QFETCH(bool, asNobody);
    QFETCH(QString, stage);
    QProcessEnvironment extra;
    QString program = m_installed;
    if (where == "elsewhere") {
        program = m_elsewhere;
    } else if (where == "junction") {
        // The expected folder is moved along with the program, so both paths agree as text and the
        // only thing left to object to is the link itself.
        extra.insert("KY_OWNED_TAP_TEST_PROGRAM_FILES", m_junctionFiles);
        program = m_junctionFiles + "/KestrelYard/ky-owned-tap";
    }
    // The lease is well formed, so the argument check passes and the refusal has to come from the
    // caller or location check.
    for (const QStringList &change : { QStringList { "ensure" }, QStringList { "remove-owned" },
                                       QStringList { "remove-owned-lease", "0123456789abcdef0123456789abcdef" } }) {
        const ToolRun refused = runTool(change, extra, asNobody, program);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.out.isEmpty());
        QCOMPARE(refused.stage(), stage);
    }
    QVERIFY(ownedLinkNames().isEmpty());
    QVERIFY(!ownerRecordExists());
    const ToolRun query = runTool({ "query" }, extra, asNobody, program);
    QCOMPARE(query.exitCode, 0);
    QCOMPARE(query.out, kCleanLine);
}

void TestOwnedTapCli::deliverableIgnoresTestOverrides()
{
    // The shipped tool knows no test folders: it is not in its installation
    // folder here, whatever the environment says.
    const ToolRun refused = runAt(ky::test::buildPath("KY_OWNED_TAP_DELIVERABLE"), { "ensure" });
    QCOMPARE(refused.exitCode, 2);
    // Where the product is not installed its folder cannot even be opened.
    QCOMPARE(refused.stage(), QDir("/opt/KestrelYard").exists() ? QStringLiteral("installed-helper-required")
                                                                 : QStringLiteral("open-owned-path"));
    // The argument is judged before the location: the same tool in the same wrong place now
    // reports the unknown operation. It also shows that this build shares the test build's
    // wording.
    const ToolRun arguments = runAt(ky::test::buildPath("KY_OWNED_TAP_DELIVERABLE"), { "frob" });
    QCOMPARE(QString::fromUtf8(arguments.err), QStringLiteral("KY owned adapter: unknown-operation\n"));
    QVERIFY(ownedLinkNames().isEmpty());
}

// Walks the full life of a link twice, once for each way of removing it. Each pass must end with
// no link and no record, because the next one starts from there.
void TestOwnedTapCli::ensureMakesOneReadyLinkAndRemovalsDeleteIt()
{
    for (const QString &removal : { QStringLiteral("remove-owned"), QStringLiteral("remove-owned-lease") }) {
        const ToolRun ensured = runTool({ "ensure" });
        QCOMPARE(ensured.exitCode, 0);
        const QJsonObject answer = ensured.answer();
        // The six keys are schema, hasOwner, ready, leaseId, guid and link; a new field in the
        // answer has to be counted here and added to kCleanLine.
        QCOMPARE(answer.keys().size(), 6);
        QVERIFY(answer["hasOwner"].toBool());
        QVERIFY(answer["ready"].toBool());
        const QString lease = answer["leaseId"].toString();
        const QString guid = answer["guid"].toString();
        QVERIFY(corvel::isOwnedAdapterLeaseId(lease));
        QVERIFY(corvel::isBracedAdapterGuid(guid));

        const QStringList names = ownedLinkNames();
        QCOMPARE(names.size(), 1);
        // OpenVPN is handed the link by this name.
        QCOMPARE(answer["link"].toString(), names.first());
        const QJsonObject link = linkNamed(names.first());
        QCOMPARE(link["ifalias"].toString(), "KY OpenVPN UDP " + lease);
        QCOMPARE(link["linkinfo"]["info_kind"].toString(), QStringLiteral("tun"));
        QVERIFY(link["linkinfo"]["info_data"]["persist"].toBool());
        QVERIFY(link["flags"].toArray().contains("UP"));
        // The lease is the link's one further name; its GUID comes from its name alone.
        QCOMPARE(link["altnames"].toArray(), QJsonArray { "kylease-" + lease });
        QVERIFY(QRegularExpression("^kytap[0-9]{4}$").match(names.first()).hasMatch());
        // The GUID the answer gives is made from the link's name alone.
        QCOMPARE(guid, QString::fromStdString(bracedGuidText(guidForLinkName(names.first().toStdString()))));

        // A second "ensure" must find the existing link and repeat the same answer, lease
        // included, instead of making another.
        const ToolRun again = runTool({ "ensure" });
        QCOMPARE(again.out, ensured.out);
        QCOMPARE(ownedLinkNames(), names);
        QCOMPARE(runTool({ "query" }).out, ensured.out);

        // The GUID is passed in capitals because its case must not matter. The lease goes in
        // unchanged, since capitals there are an argument error.
        const QString argument = removal == QLatin1String("remove-owned") ? guid.toUpper() : lease;
        const ToolRun removed = runTool({ removal, argument });
        QCOMPARE(removed.exitCode, 0);
        QCOMPARE(removed.out, kCleanLine);
        QVERIFY(ownedLinkNames().isEmpty());
        QVERIFY(!ownerRecordExists());
    }
}

void TestOwnedTapCli::unknownLeaseRemovalChangesNothing()
{
    const ToolRun removed = runTool({ "remove-owned-lease", "0123456789abcdef0123456789abcdef" });
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(removed.out, kCleanLine);
    QVERIFY(ownedLinkNames().isEmpty());
    QVERIFY(!ownerRecordExists());
}

// A link with the marker in its alias but no owner record makes a query fail rather than report a
// clean state. The alias mixes capital and small digits, so the marker must be recognised in
// either case.
void TestOwnedTapCli::strayMarkedLinkFailsQuery()
{
    QVERIFY(m_namespace->run("tuntap add mode tun name kystray0"));
    QVERIFY(m_namespace->ip({ "link", "set", "kystray0", "alias", "KY OpenVPN UDP 0123456789ABCDEF0123456789abcdef" }));
    const ToolRun query = runTool({ "query" });
    QCOMPARE(query.exitCode, 2);
    QVERIFY(query.out.isEmpty());
    QCOMPARE(query.stage(), QStringLiteral("query-missing-record-marker-still-present"));
    // The stray link is not the tool's: a removal without a record touches nothing.
    QCOMPARE(runTool({ "remove-owned" }).out, kCleanLine);
    QVERIFY(!linkNamed("kystray0").isEmpty());
}

void TestOwnedTapCli::secondEnsureWaitsForTheLockThenTakesItFromADeadHolder()
{
    QTemporaryDir pause;
    ky::test::TestProcess holder;
    QVERIFY(startHoldingTheLock(holder, pause));

    const ToolRun busy = runTool({ "ensure" });
    QCOMPARE(busy.exitCode, 2);
    QCOMPARE(busy.stage(), QStringLiteral("owner-busy"));
    // About the product's 1000 ms wait; generous above for a loaded machine.
    QVERIFY2(busy.elapsedMs >= 950 && busy.elapsedMs < 10000, qPrintable(QString::number(busy.elapsedMs)));
    // Neither run has made a link: the holder paused before doing so, and the other gave up
    // without the lock.
    QVERIFY(ownedLinkNames().isEmpty());

    // The holder dies holding the lock: the next run takes it.
    ::kill(pid_t(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(10000));
    // SIGKILL gives the holder no chance to tidy up, so this run succeeds only if a dead process's
    // lock no longer counts.
    const ToolRun ensured = runTool({ "ensure" });
    QCOMPARE(ensured.exitCode, 0);
    QVERIFY(ensured.answer()["ready"].toBool());
    QCOMPARE(runTool({ "remove-owned", ensured.answer()["guid"].toString() }).out, kCleanLine);
}

// The rows follow the order in which "ensure" makes progress: the record is written before the
// link exists and becomes Owned only afterwards. A stop at any of these points thus leaves a
// record to resume from.
void TestOwnedTapCli::ensureResumesAfterEachDurableStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("Preparing record written") << "record-preparing";
    QTest::newRow("record holds the new link's name") << "record-stamped";
    QTest::newRow("link made and stamped") << "device-registered";
    QTest::newRow("record Owned before readiness") << "record-owned";
}

// Stops an "ensure" right after the named step, then runs a plain one over what was left. Whatever
// the step, the result must be one ready link, and removal must work as after an undisturbed run.
void TestOwnedTapCli::ensureResumesAfterEachDurableStep()
{
    QFETCH(QString, step);
    QProcessEnvironment ending;
    ending.insert("KY_OWNED_TAP_TEST_END_AFTER", step);
    const ToolRun ended = runTool({ "ensure" }, ending);
    QCOMPARE(ended.exitCode, kEndedAfterStep);
    // A record must exist at every one of these steps, since it is all the next run has to tell an
    // unfinished link from a stranger's.
    QVERIFY(!storedRecord().isEmpty());

    const ToolRun resumed = runTool({ "ensure" });
    QCOMPARE(resumed.exitCode, 0);
    const QJsonObject answer = resumed.answer();
    QVERIFY(answer["hasOwner"].toBool());
    QVERIFY(answer["ready"].toBool());
    const QStringList names = ownedLinkNames();
    // Exactly one link: the resumed run either adopts what was there or replaces it, but does not
    // leave a second one beside it.
    QCOMPARE(names.size(), 1);
    QCOMPARE(linkNamed(names.first())["ifalias"].toString(), "KY OpenVPN UDP " + answer["leaseId"].toString());
    QCOMPARE(runTool({ "query" }).out, resumed.out);

    const ToolRun removed = runTool({ "remove-owned" });
    QCOMPARE(removed.exitCode, 0);
    QCOMPARE(removed.out, kCleanLine);
    QVERIFY(ownedLinkNames().isEmpty());
    QVERIFY(!ownerRecordExists());
}

// Builds a valid record and changes only the case of its phase word, so the refusal can be put
// down to that alone. Each operation must stop at the same stage and leave the file as it was.
void TestOwnedTapCli::damagedOwnerRecordChangesNothing()
{
    // A record whose phase is in lower case.
    OwnerRecord damaged;
    damaged.phase = OwnerPhase::Preparing;
    damaged.identity = ownerIdentity;
    damaged.leaseId = u"0123456789abcdef0123456789abcdef";
    std::string text = ownerRecordText(damaged);
    // The newlines on both sides make the match a whole line. With the nine letters that is 11
    // characters, the length replaced below, and the new text is equally long, so the rest of the
    // record stays put.
    const std::size_t at = text.find("\nPREPARING\n");
    QVERIFY(at != std::string::npos);
    text.replace(at, 11, "\npreparing\n");
    corvel::platform::DiskRecordFile file(ownerRecordPath(m_state.toStdString()));
    QVERIFY(file.replace(text));
    const QByteArray before = storedRecord();

    for (const QString &operation : { QStringLiteral("query"), QStringLiteral("ensure"), QStringLiteral("remove-owned") }) {
        const ToolRun run = runTool({ operation });
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.stage(), QStringLiteral("owner-record-phase"));
    }
    // Comparing bytes also rules out that "ensure" quietly replaced the damaged record with a
    // fresh one.
    QCOMPARE(storedRecord(), before);
    QVERIFY(ownedLinkNames().isEmpty());
}

// Makes an owned link and then removes only its altname, so record and link no longer agree. Every
// operation must refuse, each with a stage of its own, and neither link nor record may change.
void TestOwnedTapCli::linkWithoutItsLeaseIsNeverTouched()
{
    const ToolRun ensured = runTool({ "ensure" });
    QCOMPARE(ensured.exitCode, 0);
    const QString lease = ensured.answer()["leaseId"].toString();
    const QString guid = ensured.answer()["guid"].toString();
    const QString name = ownedLinkNames().value(0);
    // It keeps its name, alias and GUID, but no longer carries the lease.
    QVERIFY(m_namespace->ip({ "link", "property", "del", "dev", name, "altname", "kylease-" + lease }));
    const QByteArray record = storedRecord();

    QCOMPARE(runTool({ "query" }).stage(), QStringLiteral("query-owner-mismatch"));
    QCOMPARE(runTool({ "ensure" }).stage(), QStringLiteral("owner-mismatch"));
    QCOMPARE(runTool({ "remove-owned", guid }).stage(), QStringLiteral("remove-owner-mismatch"));
    QCOMPARE(runTool({ "remove-owned-lease", lease }).stage(), QStringLiteral("remove-owner-mismatch"));
    QCOMPARE(ownedLinkNames(), QStringList { name });
    QCOMPARE(storedRecord(), record);
}

// Checks both sides of name handling: a taken name is skipped, a leftover passing link is removed.
// With kytap0000 in use by the veth link, the next number gives kytap0001, and kynew0001 must be
// gone afterwards.
void TestOwnedTapCli::foreignLinkKeepsItsNameAndLeftoverPassingLinkGoes()
{
    // A link of another kind under the first owned name, and the passing
    // link of a run that ended while making the next one.
    QVERIFY(m_namespace->run("link add kytap0000 type veth peer name kyveth1"));
    QVERIFY(m_namespace->run("tuntap add mode tun name kynew0001"));
    const ToolRun ensured = runTool({ "ensure" });
    QCOMPARE(ensured.exitCode, 0);
    QCOMPARE(ensured.answer()["link"].toString(), QStringLiteral("kytap0001"));
    QVERIFY(linkNamed("kynew0001").isEmpty());
    const QJsonObject foreign = linkNamed("kytap0000");
    QCOMPARE(foreign["linkinfo"]["info_kind"].toString(), QStringLiteral("veth"));

    // Removal deletes just the link the record names; the veth link under the similar name has to
    // survive it.
    QCOMPARE(runTool({ "remove-owned" }).out, kCleanLine);
    QVERIFY(linkNamed("kytap0001").isEmpty());
    QVERIFY(!linkNamed("kytap0000").isEmpty());
}

// Runs the tool through the service's own classes, first the runner with the reply check, then the
// client on top of it. Both must agree with the tool about names, GUIDs and leases.
void TestOwnedTapCli::serviceClientContract()
{
    // The service's client, pinned to the installed copy's digest.
    QFile tool(m_installed);
    QVERIFY(tool.open(QIODevice::ReadOnly));
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QVERIFY(digest.addData(&tool));
    // The digest is taken from the copy installed a moment ago, so it matches whatever build is
    // under test and needs no fixed value here.
    const corvel::OwnedTapToolRunner runner({ m_installed, digest.result().toHex(), corvel::OwnedTapWaits() });
    const QProcessEnvironment environment = toolEnvironment();
    // The runner is given no environment, so the test folders are set in this process for its
    // children to inherit. They are removed again at the end of the test.
    for (const char *name : { "KY_OWNED_TAP_TEST_PROGRAM_FILES", "KY_OWNED_TAP_TEST_STATE", "KY_OWNED_TAP_TEST_LOCKS" })
        qputenv(name, environment.value(name).toUtf8());
    // Runs one operation and returns the checked state. It does not fail the test itself but logs
    // the command, error word and reply, because the caller's QVERIFY would show only that a value
    // was false.
    auto validated = [&](const QString &command, const QString &argument) {
        QString word;
        const QJsonObject answer = runner.run(command, argument, &word);
        const corvel::OwnedOpenVpnAdapterState state = corvel::validateOwnedAdapterReply(answer.toVariantMap());
        if (!word.isEmpty() || !state.valid)
            qWarning() << command << word << answer;
        return state;
    };

    QVERIFY(validated("query", {}).valid);
    const corvel::OwnedOpenVpnAdapterState ensured = validated("ensure", {});
    QVERIFY(ensured.valid && ensured.hasOwner && ensured.ready);
    QCOMPARE(validated("query", {}), ensured);
    const corvel::OwnedOpenVpnAdapterState removed = validated("remove-owned", ensured.guid);
    QVERIFY(removed.valid && !removed.hasOwner);
    const corvel::OwnedOpenVpnAdapterState again = validated("ensure", {});
    QVERIFY(again.valid && again.ready);
    QVERIFY(validated("remove-owned-lease", again.leaseId).valid);
    QVERIFY(ownedLinkNames().isEmpty());

    // The client's workers find the link by the name the tool reports, and
    // the backend's GUID names the same adapter.
    corvel::LinuxRouteTable table(corvel::InterfaceDnsStore(m_root->filePath("dns")));
    corvel::OwnedTapAdapterClient client(runner, table);
    QVERIFY(client.ensureOwnedTapAdapter());
    const QStringList listed = client.ownedTapAdapterList();
    QCOMPARE(listed.size(), 1);
    const QString readyLink = client.readyOwnedTapAdapterLink();
    // The reported name must exist as an interface in the kernel's table, not merely in the tool's
    // answer.
    QVERIFY(table.interfaceRowByName(readyLink));
    QCOMPARE(listed.first(), QString::fromStdString(bracedGuidText(guidForLinkName(readyLink.toStdString()))));
    const QVariantMap prepared = client.prepareOwnedTapAdapter();
    QVERIFY(prepared.value("prepareSucceeded").toBool());
    QVERIFY(client.releaseOwnedTapAdapterByGuid(listed.first()));
    QVERIFY(ownedLinkNames().isEmpty());
    const QString lease = client.prepareOwnedTapAdapter().value("leaseId").toString();
    QVERIFY(client.releaseOwnedTapAdapterByLease(lease));
    QVERIFY(ownedLinkNames().isEmpty());
    for (const char *name : { "KY_OWNED_TAP_TEST_PROGRAM_FILES", "KY_OWNED_TAP_TEST_STATE", "KY_OWNED_TAP_TEST_LOCKS" })
        qunsetenv(name);
}

// Proves that the link can carry traffic: the tool makes it inside the lab's client namespace,
// OpenVPN opens it by name, and a ping must cross the tunnel.
void TestOwnedTapCli::openVpnTunnelRunsOverTheLink()
{
    const QString reason = OpenVpnNamespaceLab::unavailableReason();
    if (!reason.isEmpty())
        KY_FIXTURE_UNAVAILABLE(reason);
    TestPki pki;
    QString log;
    QVERIFY2(pki.create(&log), qPrintable(log));
    OpenVpnNamespaceLab lab;
    QVERIFY2(lab.setUp(&log), qPrintable(log));
    const QString server = QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\ntopology subnet\n"
                                          "server 10.214.0.0 255.255.255.0\ndh none\nkeepalive 10 60\nverb 3\n")
                               .arg(OpenVpnNamespaceLab::serverAddress())
        + "<ca>\n" + pki.caCert() + "</ca>\n<cert>\n" + pki.serverCert() + "</cert>\n<key>\n" + pki.serverKey() + "</key>\n";
    // The server is up before the client is even configured, so a failed connection later points
    // at the link or the profile.
    QVERIFY2(lab.startServer(server, &log), qPrintable(log));

    // The tool makes its link in the client's namespace, with an owner record of its own.
    QTemporaryDir state(QStringLiteral("/tmp/ky-otap-ovpn-XXXXXX"));
    ky::test::TestProcess process;
    QProcessEnvironment environment = toolEnvironment();
    // The shared state folder belongs to the links of the other namespace. A separate one keeps
    // this run from reading or writing their record.
    environment.insert("KY_OWNED_TAP_TEST_STATE", state.path());
    process.setProcessEnvironment(environment);
    process.start("ip", { "netns", "exec", lab.clientNamespace(), m_installed, "ensure" });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonObject answer = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QVERIFY(answer["ready"].toBool());
    ky::test::TestProcess ip;
    ip.start("ip", { "-n", lab.clientNamespace(), "-j", "link", "show" });
    QVERIFY(ip.waitForFinished(10000));
    const QString link = answer["link"].toString();
    // Looks for the reported name in the client's namespace, which shows that the link was made
    // there and not in the namespace the test itself runs in.
    bool listed = false;
    for (const QJsonValue &entry : QJsonDocument::fromJson(ip.readAllStandardOutput()).array())
        listed = listed || entry["ifname"].toString() == link;
    QVERIFY(listed);
    QCOMPARE(answer["guid"].toString(), QString::fromStdString(bracedGuidText(guidForLinkName(link.toStdString()))));

    // The profile names the tool's link as its device. dev-type is needed because OpenVPN can
    // infer the type only from names starting with "tun" or "tap", and "kytap0000", say, starts
    // with neither.
    const QString profile = QStringLiteral("client\ndev %1\ndev-type tun\nproto udp\nremote %2 1194 udp\nnobind\n"
                                           "remote-cert-tls server\nverb 3\n")
                                .arg(link, OpenVpnNamespaceLab::serverAddress())
        + "<ca>\n" + pki.caCert() + "</ca>\n<cert>\n" + pki.clientCert() + "</cert>\n<key>\n" + pki.clientKey() + "</key>\n";
    QVERIFY2(lab.connectClient(profile, &log), qPrintable(log));
    // The log has to mention the link by name, as a tunnel over some other device would also
    // answer the ping.
    QVERIFY2(log.contains(link), qPrintable(log));
    QVERIFY(lab.pingThroughTunnel());
}

// Uses a core application without a display, which is enough for processes and files. The moc
// include that follows is needed because the class with Q_OBJECT is defined in a source file
// rather than a header.
QTEST_GUILESS_MAIN(TestOwnedTapCli)
#include "tst_ownedtapcli.moc"
