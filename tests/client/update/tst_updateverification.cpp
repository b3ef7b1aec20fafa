/*
 * Tests how the client checks a downloaded installer, runs its preflight and hands over to it. The
 * signature, file and answer rules are called directly, with scripted reports or with files signed
 * by an authority made for the run. The other tests drive a whole KyUpdater, which downloads a
 * fake installer from a stub host. That installer reads a scenario file and leaves records of how
 * it was run, and the tests read them back. The signed installer and its digest are built once and
 * shared, while scenario and records are reset before each test row.
 */
#include <QTest>
#include <QRandomGenerator>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QtEndian>

#include "client/update/kyupdater.h"
#include "platform/codesigning/appendedsignatureblock.h"
#include "platform/codesigning/appendedsignaturecheck.h"
#include "tests/doubles/platform/codesigning/scriptedsignaturecheck.h"
#include "tests/support/buildpath.h"
#include "tests/support/codesigning/testcodesigning.h"
#include "tests/support/fixtureunavailable.h"
#include "updatetestkit.h"

using namespace corvel;
using namespace updatetest;
using platform::CodeSignatureReport;
namespace verification = KyUpdateVerification;

namespace {

// This is 1049353 bytes, the size of the unsigned file; signing appends to it, so the served
// installer is larger and its size is always read from the file.
constexpr qint64 kInstallerBytes = 1048576 + 777;
const QString kSigner = QStringLiteral(KY_UPDATE_SIGNER);
// The text has no spaces, and settingsPreserved comes last. The edits in preflightAnswer_data()
// and preflightRun_data() search for exact pieces of it and depend on both.
const QString kPreflightAnswer = QStringLiteral(
    R"({"preflightPassed":true,"embeddedPayloadHashesPassed":true,"currentVersion":"%1","targetVersion":"%2",)"
    R"("clientUpdateProtocol":1,"settingsPreserved":true})").arg(kCurrentVersion, kNextVersion);

// The baseline that meets all the rules. Rows spoil one field of it, so a refusal can be traced to
// that field.
CodeSignatureReport trustedReport()
{
    CodeSignatureReport report;
    report.trust = platform::Status();
    report.firstSigner = CodeSignatureReport::Signer { false, 3, kSigner };
    report.counterSigners = { CodeSignatureReport::Signer { false, 2, QStringLiteral("Time Stamps") } };
    return report;
}

// Builds the end of a signed file: the signature length at offset 0, the time-stamp length at 4,
// both big-endian, and the magic from offset 8. For example, trailer(3000, 0) starts with the
// bytes 00 00 0B B8 00 00 00 00. The lengths are written as given, so a test can claim what it
// likes.
QByteArray trailer(quint32 cmsBytes, quint32 tokenBytes)
{
    QByteArray bytes(platform::appended_signature::kTrailerBytes, '\0');
    qToBigEndian(cmsBytes, bytes.data());
    qToBigEndian(tokenBytes, bytes.data() + 4);
    std::copy(std::begin(platform::appended_signature::kMagic), std::end(platform::appended_signature::kMagic),
              bytes.data() + 8);
    return bytes;
}

bool append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// XOR with a non-zero mask changes whatever byte is there, for example 0x00 to 0x5a, so the file
// is sure to differ. The second seek is needed because reading the byte moved the position past
// it.
bool changeByte(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    char byte = 0;
    return file.getChar(&byte) && file.seek(offset) && file.putChar(char(byte ^ 0x5a));
}

// Collects the values of a repeated key in file order, so the lines arg=--check and arg=X give the
// list "--check", "X". The split is at the first equals sign, and a value may contain more of
// them. A file that cannot be opened gives an empty map, which then fails the comparisons of the
// caller.
QMap<QString, QStringList> readRecord(const QString &path)
{
    QMap<QString, QStringList> record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            record[QString::fromUtf8(line.left(equals))] << QString::fromUtf8(line.mid(equals + 1));
    }
    return record;
}

// Whether this process holds a descriptor on the file, named or not.
bool holdsOpen(const QString &path)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // The entries are links named by descriptor number. The System filter keeps those that lead to
    // no ordinary file, such as pipes. Targets are compared as text, so the path has to be
    // absolute and spelled as the kernel reports it.
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (QFileInfo(descriptors.filePath(name)).symLinkTarget() == path)
            return true;
    }
    return false;
}

} // namespace

// The report is a column of test data, and QTest stores and fetches columns by their meta type.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(corvel::platform::CodeSignatureReport)

class TestUpdateVerification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signatureRulesOverReports_data();
    void signatureRulesOverReports();
    void signatureRulesOverFiles_data();
    void signatureRulesOverFiles();
    void fileVerification_data();
    void fileVerification();
    void preflightAnswer_data();
    void preflightAnswer();

    void preflightRun_data();
    void preflightRun();
    void handOver();
    void failedHandOverReleasesTheLock();
    void replacedPathStillRunsTheCheckedFile();

private:
    QString fixture(const QString &name) const { return m_files.filePath(name); }
    QString signedCopy(const QString &name, const QString &signer, bool timeStamped = true);
    QString record(const QString &mode) const { return m_records.filePath(mode + QStringLiteral(".record")); }
    // The first line of a scenario picks the behaviour of the fake installer, and the text after
    // it is the answer to give.
    void setScenario(const QByteArray &scenario);
    std::unique_ptr<KyUpdater> reachReady(int preflightLimitMs = 20000,
                                                 const std::function<void(KyUpdater &)> &onStatus = {});
    verification::Settings settings(int preflightLimitMs = 20000) const;

    TestCodeSigning m_signing;
    UpdateHost m_host;
    // Waits of the updaters from reachReady() are collected here, and no test in this class fires
    // them.
    ManualTimers m_timers;
    QTemporaryDir m_files;
    // Shared with the fake installer through the environment: the scenario goes in and the records
    // come out.
    QTemporaryDir m_records;
    QTemporaryDir m_data;
    // Tests read, copy, link or serve this file but must not change it, since m_installerSha is
    // computed only once.
    QString m_installer;
    QString m_installerSha;
};

void TestUpdateVerification::initTestCase()
{
    QString error = m_signing.create();
    // Each signer after the first differs from it in one respect: the name, the case of the name,
    // a revocation or the authority. Once a step fails, the later ones are skipped and the first
    // error is the one reported.
    for (const auto &[id, name, authority] :
         { std::tuple { "expected", kSigner, TestCodeSigning::Authority::Trusted },
           std::tuple { "company", QStringLiteral("Other Company Ltd."), TestCodeSigning::Authority::Trusted },
           std::tuple { "cased", kSigner.toUpper(), TestCodeSigning::Authority::Trusted },
           std::tuple { "revoked", kSigner, TestCodeSigning::Authority::Trusted },
           std::tuple { "stranger", kSigner, TestCodeSigning::Authority::Untrusted } }) {
        if (error.isEmpty())
            error = m_signing.issueSigner(QString::fromLatin1(id), name, authority);
    }
    if (error.isEmpty())
        error = m_signing.revoke(QStringLiteral("revoked"));
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE("the code-signing authority: " + error);
    // This has to come before any signedCopy(), which starts from unsigned.exe.
    QVERIFY(writePaddedProgram(ky::test::buildPath("KY_FAKE_INSTALLER"), fixture("unsigned.exe"), kInstallerBytes));
    m_installer = signedCopy(QStringLiteral("installer.exe"), QStringLiteral("expected"));
    QVERIFY(!m_installer.isEmpty());
    // Taken after signing, because the manifest has to describe the file as it is served,
    // signature included.
    m_installerSha = fileSha256(m_installer);
    // Set in this process so that the installers it starts can inherit it.
    qputenv("KY_FAKE_INSTALLER_DIR", m_records.path().toUtf8());

    error = m_host.start();
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE("the stub update host: " + error);
}

void TestUpdateVerification::init()
{
    // A record left by an earlier row would satisfy the checks that a record exists, or break
    // those that none does. The scenario lies in the same folder and goes too, so it is written
    // anew with the valid answer.
    for (const QString &name : QDir(m_records.path()).entryList(QDir::Files))
        QFile::remove(m_records.filePath(name));
    setScenario("answer\n" + kPreflightAnswer.toUtf8());
}

QString TestUpdateVerification::signedCopy(const QString &name, const QString &signer, bool timeStamped)
{
    const QString path = fixture(name);
    // QFile::copy() does not overwrite, so a file left by an earlier call has to go first.
    QFile::remove(path);
    if (!QFile::copy(fixture("unsigned.exe"), path))
        return {};
    const QString error = m_signing.sign(path, signer, timeStamped);
    // The empty path tells the caller about the failure. Data functions put it in their rows as it
    // is, and signatureRulesOverFiles() rejects it there.
    if (!error.isEmpty()) {
        qWarning().noquote() << error;
        return {};
    }
    return path;
}

void TestUpdateVerification::setScenario(const QByteArray &scenario)
{
    QFile file(m_records.filePath(QStringLiteral("scenario")));
    // A failure here marks the test as failed but returns only from this helper, so the caller
    // still runs on.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(scenario) == scenario.size());
}

verification::Settings TestUpdateVerification::settings(int preflightLimitMs) const
{
    // Uses the real signature check with the trust file of the test authority, unlike the tests
    // that pass a scripted report.
    return { kSigner, std::make_shared<platform::AppendedSignatureCheck>(QStringList { m_signing.trustFile() }),
             preflightLimitMs, 100 };
}

// Checks, downloads the signed installer from the stub host and waits until
// the updater settles: "ready" when all went well.
std::unique_ptr<KyUpdater> TestUpdateVerification::reachReady(
    int preflightLimitMs, const std::function<void(KyUpdater &)> &onStatus)
{
    // Size and digest in the manifest are those of the very file the stub serves, so a refusal
    // later on comes from the signature or the preflight.
    const qint64 bytes = QFileInfo(m_installer).size();
    // Answers scripted for an earlier updater must not be served to this one.
    m_host.stub().clearScript();
    m_host.serveManifest(toJson(m_host.manifest(bytes, m_installerSha)));
    StubAnswer answer;
    answer.bodyFile = m_installer;
    answer.headers.append({ QByteArray("Content-Type"), QByteArray("application/octet-stream") });
    m_host.stub().script("GET", kInstallerPath, { answer });

    auto updater = std::make_unique<KyUpdater>(kCurrentVersion, m_host.sources());
    updater->setTimings(m_timers.timings());
    // A new folder for each updater keeps downloads of earlier rows out of its sight.
    updater->setDataFolder(m_data.filePath(QUuid::createUuid().toString(QUuid::Id128)));
    updater->setVerification(settings(preflightLimitMs));
    if (onStatus)
        updater->statusCallback = [watched = updater.get(), onStatus] { onStatus(*watched); };
    updater->checkForUpdate(true);
    // On a timeout the updater is returned as it stands, and the caller's comparison then shows
    // the state it got stuck in.
    if (!QTest::qWaitFor([&] { return updater->state() == u"available"; }, 20000))
        return updater;
    updater->startDownload();
    // Download, verification and preflight are all awaited here. The 30 s are more than the
    // default preflight limit of 20 s, so a preflight that runs into its limit can still settle.
    if (!QTest::qWaitFor([&] { return !updater->status().value("busy").toBool(); }, 30000))
        qWarning("the updater did not settle");
    return updater;
}

void TestUpdateVerification::signatureRulesOverReports_data()
{
    QTest::addColumn<CodeSignatureReport>("report");
    QTest::addColumn<bool>("accepted");
    // Each call edits a fresh copy, so changes do not add up from row to row.
    const auto edited = [](const std::function<void(CodeSignatureReport &)> &edit) {
        CodeSignatureReport report = trustedReport();
        edit(report);
        return report;
    };
    QTest::newRow("all hold") << trustedReport() << true;
    QTest::newRow("untrusted") << edited([](auto &r) { r.trust = platform::Failure::refused("X509_verify_cert", "untrusted"); })
                               << false;
    QTest::newRow("no signer") << edited([](auto &r) { r.firstSigner.reset(); }) << false;
    QTest::newRow("signer error") << edited([](auto &r) { r.firstSigner->hasError = true; }) << false;
    QTest::newRow("signer without chain") << edited([](auto &r) { r.firstSigner->chainLength = 0; }) << false;
    QTest::newRow("empty name") << edited([](auto &r) { r.firstSigner->commonName.clear(); }) << false;
    QTest::newRow("name of 255") << edited([](auto &r) { r.firstSigner->commonName = QString(255, u'O'); }) << false;
    QTest::newRow("other name") << edited([](auto &r) { r.firstSigner->commonName = "Other Company Ltd."; }) << false;
    // The name has to match in case too. The row means something only while kSigner has an
    // upper-case letter, just as the "cased" signer needs a lower-case one.
    QTest::newRow("name in other case") << edited([](auto &r) { r.firstSigner->commonName = kSigner.toLower(); })
                                        << false;
    QTest::newRow("no counter-signer") << edited([](auto &r) { r.counterSigners.clear(); }) << false;
    QTest::newRow("counter-signer error") << edited([](auto &r) { r.counterSigners[0].hasError = true; }) << false;
    QTest::newRow("counter-signer without chain") << edited([](auto &r) { r.counterSigners[0].chainLength = 0; })
                                                  << false;
    // The first counter-signer still holds, and a failing one after it must not spoil the result.
    QTest::newRow("second counter-signer failing")
        << edited([](auto &r) { r.counterSigners.append(CodeSignatureReport::Signer {}); }) << true;
}

void TestUpdateVerification::signatureRulesOverReports()
{
    QFETCH(CodeSignatureReport, report);
    QFETCH(bool, accepted);
    auto lock = std::make_shared<verification::ReadLock>(m_installer);
    QVERIFY(lock->holdsFile());
    auto check = std::make_shared<platform::ScriptedSignatureCheck>(report);
    const verification::Settings scripted { kSigner, check, 20000, 100 };
    // Digest, size and lock all fit the real installer, so the scripted report alone decides.
    QCOMPARE(verification::verifyUpdateFile(m_installer, m_installerSha, QFileInfo(m_installer).size(), lock, scripted),
             accepted);
    // The signature has to be asked for exactly once, whether the report is accepted or refused.
    QCOMPARE(check->checks(), 1);
}

void TestUpdateVerification::signatureRulesOverFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    const QString unsignedCopy = fixture("unsigned-copy.exe");
    QFile::remove(unsignedCopy);
    QVERIFY(QFile::copy(fixture("unsigned.exe"), unsignedCopy));

    QTest::newRow("signed and time-stamped") << m_installer << true;
    QTest::newRow("unsigned") << unsignedCopy << false;
    QTest::newRow("no time-stamp") << signedCopy("plain.exe", "expected", false) << false;
    QTest::newRow("another company") << signedCopy("company.exe", "company") << false;
    QTest::newRow("expected name in other case") << signedCopy("cased.exe", "cased") << false;
    QTest::newRow("signer of another authority") << signedCopy("stranger.exe", "stranger") << false;
    QTest::newRow("revoked signer") << signedCopy("revoked.exe", "revoked") << false;

    const QString changed = signedCopy("changed.exe", "expected");
    // Offset 4096 lies well inside the program, which takes up more than 1 MiB before the
    // signature, so the signed content changes and the block stays whole.
    QVERIFY(changeByte(changed, 4096));
    QTest::newRow("one byte changed after signing") << changed << false;
    const QString cut = signedCopy("cut.exe", "expected");
    // Without the last 7 bytes the trailer no longer fills the end of the file, where it is looked
    // for.
    QVERIFY(QFile::resize(cut, QFileInfo(cut).size() - 7));
    QTest::newRow("block cut short") << cut << false;

    const QString empty = fixture("empty-block.exe");
    QFile::remove(empty);
    // The trailer is well formed but announces no signature at all.
    QVERIFY(QFile::copy(unsignedCopy, empty) && append(empty, trailer(0, 0)));
    QTest::newRow("block of 0 bytes") << empty << false;
    const QString huge = fixture("huge-block.exe");
    QFile::remove(huge);
    // The 67108864 bytes are really there, so the trailer tells the truth about its length and the
    // refusal cannot come from missing data.
    QVERIFY(QFile::copy(unsignedCopy, huge) && append(huge, QByteArray(64 * 1048576, '\x30'))
            && append(huge, trailer(64 * 1048576, 0)));
    QTest::newRow("block of 64 MiB") << huge << false;
    QByteArray noise(3000, Qt::Uninitialized);
    // The fixed seed gives the same noise on each run. 3000 / 4 = 750 words fill the array
    // completely, which it needs because it starts uninitialized.
    QRandomGenerator(64).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QString garbage = fixture("garbage-block.exe");
    QFile::remove(garbage);
    QVERIFY(QFile::copy(unsignedCopy, garbage) && append(garbage, noise + trailer(3000, 0)));
    QTest::newRow("garbage block") << garbage << false;
    // Begins with a file signed without a time-stamp, whose layout is program, signature, trailer.
    // The trailer is cut off, then 500 bytes of noise and a new trailer are added that keeps the
    // signature length and announces a token of 500. The signature itself stays intact, so only
    // the time-stamp can be the reason for a refusal.
    const QString garbageToken = signedCopy("garbage-token.exe", "expected", false);
    {
        // The signature of a good file with noise where the time-stamp goes.
        QFile file(garbageToken);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(file.seek(size - platform::appended_signature::kTrailerBytes));
        // The signature length has to be read before the resize removes the trailer that holds it.
        const quint32 cmsBytes = qFromBigEndian<quint32>(file.read(4).constData());
        QVERIFY(file.resize(size - platform::appended_signature::kTrailerBytes));
        QVERIFY(file.seek(file.size()));
        QVERIFY(file.write(noise.left(500) + trailer(cmsBytes, 500)) > 0);
    }
    QTest::newRow("garbage time-stamp") << garbageToken << false;
}

void TestUpdateVerification::signatureRulesOverFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QVERIFY(!file.isEmpty());
    auto lock = std::make_shared<verification::ReadLock>(file);
    QVERIFY(lock->holdsFile());
    // Digest and size are taken from the altered file itself and therefore match, which leaves the
    // decision to the signature check.
    QCOMPARE(verification::verifyUpdateFile(file, fileSha256(file), QFileInfo(file).size(), lock, settings()),
             accepted);
}

void TestUpdateVerification::fileVerification_data()
{
    QTest::addColumn<QString>("kind");
    // Tells whether ReadLock is expected to get hold of the path. Where it does not, verification
    // has to refuse as well.
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the checked file") << "file" << true << true;
    QTest::newRow("size mismatch") << "size" << true << false;
    QTest::newRow("digest mismatch") << "digest" << true << false;
    QTest::newRow("symbolic link") << "link" << false << false;
    QTest::newRow("directory") << "directory" << false << false;
    QTest::newRow("removed before the lock") << "removed" << false << false;
}

void TestUpdateVerification::fileVerification()
{
    QFETCH(QString, kind);
    QFETCH(bool, locked);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    const QString path = folder.filePath("KY-VPN-Update.exe");
    // The link leads to the good installer, so being a link is the only thing wrong with it.
    if (kind == u"link")
        QVERIFY(QFile::link(m_installer, path));
    else if (kind == u"directory")
        QVERIFY(QDir().mkpath(path));
    else if (kind != u"removed")
        QVERIFY(QFile::copy(m_installer, path));
    // One byte more than the real size is enough for a mismatch, while the file itself stays
    // intact.
    const qint64 bytes = QFileInfo(m_installer).size() + (kind == u"size" ? 1 : 0);
    QString sha = m_installerSha;
    // The digest stays 64 hex digits long but differs in the first: a leading 0 becomes 1, and any
    // other digit becomes 0.
    if (kind == u"digest")
        sha[0] = sha.startsWith(u'0') ? u'1' : u'0';

    auto lock = std::make_shared<verification::ReadLock>(path);
    QCOMPARE(lock->holdsFile(), locked);
    // The scripted report meets all the signature rules, so a refusal comes from the path, the
    // size or the digest.
    const verification::Settings scripted { kSigner, std::make_shared<platform::ScriptedSignatureCheck>(trustedReport()),
                                            20000, 100 };
    QCOMPARE(verification::verifyUpdateFile(path, sha, bytes, lock, scripted), accepted);
}

void TestUpdateVerification::preflightAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    // Replaces the value of one key by raw JSON. The value runs from the colon to the next comma
    // or closing brace, which works because no value in the answer contains either. For example,
    // with("clientUpdateProtocol", "2") turns :1, into :2, and leaves the rest alone.
    const auto with = [](const QString &key, const QString &json) {
        QByteArray text = kPreflightAnswer.toUtf8();
        const QByteArray pattern = "\"" + key.toUtf8() + "\":";
        const qsizetype start = text.indexOf(pattern) + pattern.size();
        qsizetype end = start;
        while (end < text.size() && text[end] != ',' && text[end] != '}')
            ++end;
        return text.replace(start, end - start, json.toUtf8());
    };
    QTest::newRow("all hold") << kPreflightAnswer.toUtf8() << true;
    // JSON has one kind of number, so 1.0 equals 1 and passes, while the string "1" in the next
    // row does not.
    QTest::newRow("protocol 1.0") << with("clientUpdateProtocol", "1.0") << true;
    QTest::newRow("protocol \"1\"") << with("clientUpdateProtocol", "\"1\"") << false;
    QTest::newRow("protocol 2") << with("clientUpdateProtocol", "2") << false;
    QTest::newRow("settings not preserved") << with("settingsPreserved", "false") << false;
    // Only a JSON true counts, and neither 1 nor the string "true" is converted to it.
    QTest::newRow("passed as 1") << with("preflightPassed", "1") << false;
    QTest::newRow("passed as \"true\"") << with("preflightPassed", "\"true\"") << false;
    QTest::newRow("payload hashes failed") << with("embeddedPayloadHashesPassed", "false") << false;
    QTest::newRow("target is the current version") << with("targetVersion", "\"" + kCurrentVersion + "\"") << false;
    // The stub manifest lists this version as one that may be updated, yet the answer has to name
    // the version of the running client.
    QTest::newRow("other current version") << with("currentVersion", "\"5.0.1.300\"") << false;
    QByteArray missing = kPreflightAnswer.toUtf8();
    missing.replace("\"settingsPreserved\":true", "\"other\":true");
    QTest::newRow("missing key") << missing << false;
}

void TestUpdateVerification::preflightAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    // Makes sure the edited text still parses, so that a refusal comes from the rules and not from
    // broken JSON.
    QVERIFY(document.isObject());
    QCOMPARE(verification::checkPreflightAnswer(document.object(), kCurrentVersion, kNextVersion), accepted);
}

void TestUpdateVerification::preflightRun_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("state");
    const QByteArray answer = kPreflightAnswer.toUtf8();
    QTest::newRow("valid answer") << "answer\n" + answer << 20000 << "ready";
    // The answer is the valid one, so the exit code alone has to cause the error.
    QTest::newRow("valid answer, exit 3") << "exit 3\n" + answer << 20000 << "verify-error";
    QTest::newRow("32769 bytes") << QByteArray("flood\n") << 20000 << "verify-error";
    // The limit is cut to 1 s so that the row ends soon, well within the 30 s that reachReady()
    // waits.
    QTest::newRow("hangs") << QByteArray("hang\n") << 1000 << "verify-error";
    QTest::newRow("not JSON") << QByteArray("answer\nall good") << 20000 << "verify-error";
    QTest::newRow("an array") << "answer\n[" + answer + "]" << 20000 << "verify-error";
    // The bytes ff and fe never occur in UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("answer\n{\"preflightPassed\":\"\xff\xfe\"}") << 20000
                                   << "verify-error";
    // The text true} occurs only at the end, so just settingsPreserved turns false.
    QTest::newRow("answer rule failing") << "answer\n" + QByteArray(answer).replace("true}", "false}") << 20000
                                         << "verify-error";
}

void TestUpdateVerification::preflightRun()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, limitMs);
    QFETCH(QString, state);
    // The scenario has to be in place before reachReady(), because the preflight runs inside that
    // call.
    setScenario(scenario);
    auto updater = reachReady(limitMs);
    QCOMPARE(updater->state(), state);
    // The preflight ran the installer with the check and this client's version.
    const auto check = readRecord(record("check"));
    QCOMPARE(check.value("arg"), (QStringList { "--check", kCurrentVersion }));
    // The fake installer's record names the digest, which shows that the program run was the
    // downloaded file.
    QCOMPARE(check.value("sha256"), QStringList { m_installerSha });
    QCOMPARE(check.value("cwd"), QStringList { QFileInfo(updater->installerPath()).absolutePath() });
    // After a failed preflight nothing may be started, and the updater must have let go of the
    // file.
    if (state != u"ready") {
        QVERIFY(!updater->launchInstaller("en"));
        QVERIFY(!QFile::exists(record("client-update")));
        QVERIFY(!holdsOpen(updater->installerPath()));
    }
}

void TestUpdateVerification::handOver()
{
    // An updater that has checked nothing refuses the hand-over and stays idle, without going into
    // an error state.
    KyUpdater idle(kCurrentVersion, m_host.sources());
    QVERIFY(!idle.launchInstaller("en"));
    QCOMPARE(idle.state(), QStringLiteral("idle"));

    auto updater = reachReady();
    QCOMPARE(updater->state(), QStringLiteral("ready"));
    // A language that is refused must not use up the ready state, because the valid call below
    // still depends on it.
    for (const QString &language : { QStringLiteral("system"), QStringLiteral("EN"), QString() }) {
        QVERIFY(!updater->launchInstaller(language));
        QCOMPARE(updater->state(), QStringLiteral("ready"));
    }
    QVERIFY(updater->launchInstaller("en"));
    QCOMPARE(updater->state(), QStringLiteral("installing"));
    // The hold on the file has to outlast the start of the installer.
    QVERIFY(holdsOpen(updater->installerPath()));
    // The installer is a process of its own, so its record appears some time after
    // launchInstaller() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record("client-update")), 20000);
    const auto handOver = readRecord(record("client-update"));
    // The process number is that of this test, because the updater lives in it.
    QCOMPARE(handOver.value("arg"),
             (QStringList { "--client-update", QString::number(QCoreApplication::applicationPid()), "en" }));
    QCOMPARE(handOver.value("cwd"), QStringList { QFileInfo(updater->installerPath()).absolutePath() });
    QCOMPARE(handOver.value("sha256"), QStringList { m_installerSha });
    // A second hand-over is refused once the state is "installing".
    QVERIFY(!updater->launchInstaller("en"));
}

void TestUpdateVerification::failedHandOverReleasesTheLock()
{
    auto updater = reachReady();
    QCOMPARE(updater->state(), QStringLiteral("ready"));
    // No one may run it any longer, root included.
    QVERIFY(QFile::setPermissions(updater->installerPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(!updater->launchInstaller("en"));
    QCOMPARE(updater->state(), QStringLiteral("install-error"));
    QVERIFY(!holdsOpen(updater->installerPath()));
    QVERIFY(!QFile::exists(record("client-update")));
}

void TestUpdateVerification::replacedPathStillRunsTheCheckedFile()
{
    // Once the file is held, its path is renamed away and another program
    // put in its place: the preflight and the hand-over run the held one.
    bool replaced = false;
    auto updater = reachReady(20000, [&](KyUpdater &watched) {
        // Status changes can be reported repeatedly, and the swap must happen just once, after
        // verification has begun.
        if (watched.state() != u"verifying" || replaced)
            return;
        const QString path = watched.installerPath();
        // The rename comes first because QFile::copy() does not overwrite. The replacement is the
        // same fake installer without a signature: if it were run, it would leave a record too,
        // but with another digest.
        replaced = QFile::rename(path, path + ".away") && QFile::copy(fixture("unsigned.exe"), path);
    });
    // Without this check the test would also pass if the swap had never taken place.
    QVERIFY(replaced);
    QCOMPARE(updater->state(), QStringLiteral("ready"));
    QCOMPARE(readRecord(record("check")).value("sha256"), QStringList { m_installerSha });
    QVERIFY(updater->launchInstaller("en"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record("client-update")), 20000);
    QCOMPARE(readRecord(record("client-update")).value("sha256"), QStringList { m_installerSha });
}

QTEST_GUILESS_MAIN(TestUpdateVerification)
#include "tst_updateverification.moc"
