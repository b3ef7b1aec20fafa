/*
 * Runs KyUpdater against a stub update host and checks its states, its reported status, its
 * warnings and the files it leaves. A test scripts the host's answers, makes an updater with its
 * own data folder and hand-driven timers, starts a check or a download, and lets settles() run the
 * event loop until the updater is no longer busy. The host, the warning log and the installer file
 * are made once and shared; init() clears scripts, requests and warnings so that counts start from
 * zero. Deadlines are fired by the tests through ManualTimers instead of being waited for.
 */
#include <QTest>

#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sys/stat.h>

#include "client/update/kyupdater.h"
#include "tests/support/fixtureunavailable.h"
#include "updatetestkit.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace updatetest;

namespace {

using Edit = std::function<void(QJsonObject &latest, QJsonObject &upgrader, QJsonObject &document)>;

// The digest comes from a separate program, so the updater's own hashing is not checked against
// itself. The first 64 characters of the output are the hex digest; a failed or slow run gives an
// empty string.
QString sha256sum(const QString &path)
{
    ky::test::TestProcess process;
    process.start(QStringLiteral("sha256sum"), { path });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

// Hidden and system entries are listed too, so a leftover under a dotted name or a broken link
// cannot slip past a check for an empty folder.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class TestKyUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the _data slots, so their rows can already use m_host and
    // m_installerSha. init() is called again before every row.
    void initTestCase();
    void init();

    void checkAgainstTheHost_data();
    void checkAgainstTheHost();
    void refusedManifestKeepsNothing_data();
    void refusedManifestKeepsNothing();
    void secondCheckWhileOneRunsDoesNothing();

    void downloadOutcomes_data();
    void downloadOutcomes();
    void downloadOnlyWhenAvailable();

    void linkOnTheWayRefusesTheDownload_data();
    void linkOnTheWayRefusesTheDownload();
    void newFolderIsOwnerOnlyAndEarlierDownloadsGo();

private:
    // The tests declare their timers before the updater made from them, so the updater is
    // destroyed first.
    std::unique_ptr<KyUpdater> makeUpdater(ManualTimers &timers, const QString &dataFolder = {});
    // The edit works on copies of the manifest's parts, which are put back together afterwards.
    QByteArray manifestBody(const Edit &edit = {}) const;
    bool settles(KyUpdater &updater);
    bool reachAvailable(KyUpdater &updater);
    QByteArray installerBytes() const;

    UpdateHost m_host;
    // Created in initTestCase() and not with the object, because its place after the test
    // library's handler matters.
    std::unique_ptr<WarningLog> m_warningLog;
    QTemporaryDir m_dataRoot;
    QString m_installerFile;
    QString m_installerSha;
    // 1052675 bytes, a little above the 1048576 that the "bytes 1048575" row falls just short of.
    qint64 m_installerSize = 1048576 + 4099;
};

void TestKyUpdater::initTestCase()
{
    m_warningLog = std::make_unique<WarningLog>(); // after the test library's own handler
    const QString error = m_host.start();
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE("the stub update host: " + error);
    m_installerFile = m_host.stub().folder() + QStringLiteral("/installer.bin");
    QByteArray bytes(m_installerSize, Qt::Uninitialized);
    QRandomGenerator(20261121).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    QFile file(m_installerFile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Closing flushes what QFile still buffers; sha256sum would otherwise read a file that may
    // lack its end.
    file.close();
    m_installerSha = sha256sum(m_installerFile);
    // An empty result from sha256sum() lands here too, so a machine without the program is
    // reported as a missing fixture and not as an updater error.
    if (m_installerSha.size() != 64)
        KY_FIXTURE_UNAVAILABLE("sha256sum does not run");
}

void TestKyUpdater::init()
{
    m_host.stub().clearScript();
    m_host.stub().clearRequests();
    m_warningLog->clear();
}

std::unique_ptr<KyUpdater> TestKyUpdater::makeUpdater(ManualTimers &timers, const QString &dataFolder)
{
    auto updater = std::make_unique<KyUpdater>(kCurrentVersion, m_host.sources());
    updater->setTimings(timers.timings());
    // A fresh name for each updater keeps one test's downloads out of another's folder. The folder
    // is only named here, not created.
    updater->setDataFolder(dataFolder.isEmpty() ? m_dataRoot.filePath(QUuid::createUuid().toString(QUuid::Id128))
                                                : dataFolder);
    return updater;
}

QByteArray TestKyUpdater::manifestBody(const Edit &edit) const
{
    QJsonObject document = m_host.manifest(m_installerSize, m_installerSha);
    QJsonObject latest = document.value("latest").toObject();
    QJsonObject upgrader = latest.value("upgrader").toObject();
    // Without an edit the function is empty and the host's valid manifest is sent as it is.
    if (edit)
        edit(latest, upgrader, document);
    // An edit that empties `upgrader` wants the object gone. It is removed only if `latest` still
    // holds an object there, so a null or a text that the edit stored in its place survives.
    if (!upgrader.isEmpty())
        latest["upgrader"] = upgrader;
    else if (latest.value("upgrader").isObject())
        latest.remove("upgrader");
    // The parts were copied out, so they must be stored back, the inner one first, or the edits
    // would be lost.
    document["latest"] = latest;
    return toJson(document);
}

bool TestKyUpdater::settles(KyUpdater &updater)
{
    // True at once when the updater is idle, so call it only after starting something. Waiting
    // runs the event loop, which the network replies need.
    return QTest::qWaitFor([&] { return !updater.status().value("busy").toBool(); }, 20000);
}

// The common starting point for tests that need a valid manifest already accepted.
bool TestKyUpdater::reachAvailable(KyUpdater &updater)
{
    m_host.serveManifest(manifestBody());
    updater.checkForUpdate(false);
    return settles(updater) && updater.state() == u"available";
}

QByteArray TestKyUpdater::installerBytes() const
{
    QFile file(m_installerFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestKyUpdater::checkAgainstTheHost_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");

    const QByteArray plain = manifestBody();
    QJsonObject padded = QJsonDocument::fromJson(plain).object();
    padded["padding"] = QString();
    // With an empty padding the document has some size n, and each 'x' adds one byte. So 32768 - n
    // characters give exactly 32768 bytes, and one more gives 32769.
    const qsizetype room = 32768 - toJson(padded).size();
    padded["padding"] = QString(room, u'x');
    const QByteArray exact = toJson(padded);
    padded["padding"] = QString(room + 1, u'x');
    const QByteArray over = toJson(padded);

    // Keeps the version equal, so that only the release id and the list of versions allowed to
    // upgrade decide the result.
    const auto sameVersion = [this](qint64 releaseId, bool listed) {
        return manifestBody([=](QJsonObject &latest, QJsonObject &upgrader, QJsonObject &) {
            latest["version"] = kCurrentVersion;
            latest["release_id"] = releaseId;
            if (!listed)
                upgrader["from_versions"] = QJsonArray { "5.0.1.300" };
        });
    };
    // 20000 bytes in all, below the 32768 limit, so the row on its own is refused for something
    // other than its size.
    QString nested(10000, u'[');
    nested += QString(10000, u']');

    QTest::newRow("exactly 32768 bytes") << exact << QByteArray("application/json") << "body" << "available";
    // Guards the padding arithmetic: if the sizes were off, the two boundary rows would test
    // nothing.
    QVERIFY(exact.size() == 32768 && over.size() == 32769);
    QTest::newRow("32769 bytes") << over << QByteArray("application/json") << "body" << "check-error";
    // The media type must match whatever its letter case, and a parameter after it is allowed.
    QTest::newRow("json with charset") << plain << QByteArray("Application/JSON; charset=utf-8") << "body"
                                       << "available";
    QTest::newRow("text/json") << plain << QByteArray("text/json") << "body" << "check-error";
    // An empty type makes the test drop the answer's headers altogether instead of sending an
    // empty one.
    QTest::newRow("no content type") << plain << QByteArray() << "body" << "check-error";
    QTest::newRow("redirect") << plain << QByteArray("application/json") << "redirect" << "check-error";
    QTest::newRow("status 500") << plain << QByteArray("application/json") << "500" << "check-error";
    QTest::newRow("no answer") << plain << QByteArray("application/json") << "hang" << "check-error";
    QTest::newRow("closed without answer") << plain << QByteArray("application/json") << "close" << "check-error";
    QTest::newRow("same version, next release") << sameVersion(2026112102, true) << QByteArray("application/json")
                                                << "body" << "available";
    // The release is newer, but the running version is not in from_versions, so there is an update
    // that this client cannot take.
    QTest::newRow("same version, next release, not listed")
        << sameVersion(2026112102, false) << QByteArray("application/json") << "body" << "not-ready";
    QTest::newRow("same version, own release") << sameVersion(2026112101, true) << QByteArray("application/json")
                                               << "body" << "current";
    // The version is compared before the release id: 2099010101 is far higher, yet the lower
    // version still means there is nothing to offer.
    QTest::newRow("lower version, higher release")
        << manifestBody([](QJsonObject &latest, QJsonObject &, QJsonObject &) {
               latest["version"] = "5.0.2.322";
               latest["release_id"] = 2099010101;
           })
        << QByteArray("application/json") << "body" << "current";
    // The parts are compared from the left, so a major of 4 loses even with 9 as its minor.
    QTest::newRow("lower major, higher minor")
        << manifestBody([](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["version"] = "4.9.9.999"; })
        << QByteArray("application/json") << "body" << "current";
    // Null is an accepted answer that means no installer is offered, while a missing key or a
    // text, as in the next two rows, makes the whole manifest invalid.
    QTest::newRow("upgrader null") << manifestBody([](QJsonObject &latest, QJsonObject &upgrader, QJsonObject &) {
        upgrader = {};
        latest["upgrader"] = QJsonValue::Null;
    }) << QByteArray("application/json") << "body" << "not-ready";
    QTest::newRow("upgrader missing") << manifestBody([](QJsonObject &latest, QJsonObject &upgrader, QJsonObject &) {
        upgrader = {};
        latest.remove("upgrader");
    }) << QByteArray("application/json") << "body" << "check-error";
    QTest::newRow("upgrader a text") << manifestBody([](QJsonObject &latest, QJsonObject &upgrader, QJsonObject &) {
        upgrader = {};
        latest["upgrader"] = "https://x";
    }) << QByteArray("application/json") << "body" << "check-error";

    // The valid manifest sits inside the array, so only the outer type is wrong.
    QTest::newRow("an array") << QByteArray("[" + plain + "]") << QByteArray("application/json") << "body"
                              << "check-error";
    QTest::newRow("null") << QByteArray("null") << QByteArray("application/json") << "body" << "check-error";
    QTest::newRow("truncated") << plain.left(plain.size() / 2) << QByteArray("application/json") << "body"
                               << "check-error";
    QTest::newRow("empty") << QByteArray() << QByteArray("application/json") << "body" << "check-error";
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the text cannot be decoded without
    // loss.
    QTest::newRow("invalid utf-8") << QByteArray(plain).replace("stable", "st\xff\xfe le")
                                   << QByteArray("application/json") << "body" << "check-error";
    QTest::newRow("release id as text")
        << manifestBody([](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["release_id"] = "2026120101"; })
        << QByteArray("application/json") << "body" << "check-error";
    QTest::newRow("nesting 10000 deep") << nested.toLatin1() << QByteArray("application/json") << "body"
                                        << "check-error";
    // Puts the deep value in front of a known key, so the document stays well formed and differs
    // from a good one only by that extra member.
    QTest::newRow("nesting inside the manifest")
        << QByteArray(plain).replace("\"channel\"", "\"deep\":" + nested.toLatin1() + ",\"channel\"")
        << QByteArray("application/json") << "body" << "check-error";
}

void TestKyUpdater::checkAgainstTheHost()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, answer);
    QFETCH(QString, expected);

    StubAnswer reply = StubAnswer::withBody(body, contentType);
    if (contentType.isEmpty())
        reply.headers.clear();
    if (answer == u"redirect") {
        // The target serves the same good manifest, so an updater that followed the redirect would
        // end in "available" and fail the row.
        reply = StubAnswer::redirect(m_host.stub().url(QStringLiteral("/updates/elsewhere.json")).toString());
        m_host.stub().script("GET", QStringLiteral("/updates/elsewhere.json"),
                             { StubAnswer::withBody(body, contentType) });
    } else if (answer == u"500") {
        reply.status = 500;
    } else if (answer == u"hang") {
        reply.ending = StubAnswer::Ending::Hang;
    } else if (answer == u"close") {
        reply.ending = StubAnswer::Ending::Close;
    }
    m_host.stub().script("GET", kManifestPath, { reply });

    ManualTimers timers;
    auto updater = makeUpdater(timers);
    QStringList states;
    updater->statusCallback = [&] { states << updater->state(); };
    updater->checkForUpdate(true);
    // The state changes inside the call, before any network work is done, and the 10 s deadline is
    // the one timer running.
    QCOMPARE(updater->state(), QStringLiteral("checking"));
    QCOMPARE(timers.pending(), QList<int> { 10000 });
    if (answer == u"hang") {
        // Waits until the host has the request, so the deadline cuts off a check in flight and not
        // one that has yet to be sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_host.stub().requests().size(), 1, 20000);
        QCOMPARE(updater->state(), QStringLiteral("checking"));
        QVERIFY(timers.fire(10000));
    }
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), expected);
    // Exactly two notifications: one on starting and one with the result.
    QCOMPARE(states, (QStringList { "checking", expected }));
    // A redirect is not followed. (Qt sends a request again itself when a
    // connection closes before any answer.)
    if (answer != u"close")
        QCOMPARE(m_host.stub().requests().size(), 1);
    // value(0) gives an empty request if none came, so the header checks fail cleanly instead of
    // reading past the list.
    const StubRequest request = m_host.stub().requests().value(0);
    QCOMPARE(request.header("User-Agent"), QByteArray("KY-VPN-Windows-Update/1"));
    QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));

    const QVariantMap status = updater->status();
    QCOMPARE(status.value("manual").toBool(), true);
    QCOMPARE(status.value("busy").toBool(), false);
    if (expected == u"available") {
        const QJsonObject latest = QJsonDocument::fromJson(body).object().value("latest").toObject();
        QCOMPARE(status.value("version").toString(), latest.value("version").toString());
        QCOMPARE(status.value("releaseId").toLongLong(), latest.value("release_id").toInteger());
        QCOMPARE(status.value("bytes").toLongLong(), m_installerSize);
    } else if (expected == u"check-error") {
        // A refused check must not show details of a manifest that was not accepted.
        QCOMPARE(status.value("version").toString(), QString());
        QCOMPARE(status.value("bytes").toLongLong(), 0);
    }
}

void TestKyUpdater::refusedManifestKeepsNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    // Every row changes a manifest that is otherwise valid, so the one edit is what gets it
    // refused.
    const auto row = [this](const char *name, const Edit &edit) { QTest::newRow(name) << manifestBody(edit); };
    row("from_versions with a duplicate", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["from_versions"] = QJsonArray { kCurrentVersion, "5.0.1.0", kCurrentVersion };
    });
    // 64 other versions plus the running one make 65. The running version is in the list, so its
    // absence cannot be the reason for the refusal.
    row("from_versions of 65", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        QJsonArray list;
        for (int i = 0; i < 64; ++i)
            list.append(QStringLiteral("4.0.0.%1").arg(i));
        list.append(kCurrentVersion);
        upgrader["from_versions"] = list;
    });
    row("from_versions empty",
        [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) { upgrader["from_versions"] = QJsonArray(); });
    row("from_versions with a bad version", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["from_versions"] = QJsonArray { kCurrentVersion, "5.0" };
    });
    // 1048575 is one byte below 1 MiB and 262144001 one byte above 250 MiB, just outside the range
    // on either side.
    row("bytes 1048575", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) { upgrader["bytes"] = 1048575; });
    row("bytes 262144001", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) { upgrader["bytes"] = 262144001; });
    // The value is 1048576.5, which lies within the size range, so only the fraction is at fault.
    row("bytes 1.5", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) { upgrader["bytes"] = 1048576.5; });
    row("bytes as text", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) { upgrader["bytes"] = "1048576"; });
    // 2^53 is 9007199254740992; from there on a JSON number held as a double can no longer tell
    // every integer from its neighbour.
    row("release id 2^53",
        [](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["release_id"] = qint64(1) << 53; });
    row("release id -1", [](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["release_id"] = -1; });
    row("version 01.0.0.0", [](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["version"] = "01.0.0.0"; });
    row("version 1.0.0", [](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["version"] = "1.0.0"; });
    row("version 123456.0.0.0",
        [](QJsonObject &latest, QJsonObject &, QJsonObject &) { latest["version"] = "123456.0.0.0"; });
    // The same digest in other letters: the form is checked strictly and is not brought to lower
    // case first.
    row("digest in upper case", [this](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["sha256"] = m_installerSha.toUpper();
    });
    row("digest too short", [this](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["sha256"] = m_installerSha.left(63);
    });
    // Only the port differs from the valid address, so the installer is bound to the origin and
    // not merely to the host name.
    row("installer on another port", [this](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        QUrl url(upgrader.value("url").toString());
        url.setPort(m_host.stub().port() + 1);
        upgrader["url"] = url.toString();
    });
    // Adds a blank inside the path, which QUrl would quietly encode if it parsed the address
    // tolerantly.
    row("installer address not strict", [](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["url"] = upgrader.value("url").toString().replace("/downloads/", "/downloads/ ");
    });
    row("another schema",
        [](QJsonObject &, QJsonObject &, QJsonObject &document) { document["schema"] = "ky.windows.update.v2"; });
    row("another channel", [](QJsonObject &, QJsonObject &, QJsonObject &document) { document["channel"] = "beta"; });
    // Both objects are emptied, and manifestBody() still stores `latest`, so the host sends an
    // empty "latest" object.
    row("latest missing", [](QJsonObject &latest, QJsonObject &upgrader, QJsonObject &) {
        latest = {};
        upgrader = {};
    });
}

void TestKyUpdater::refusedManifestKeepsNothing()
{
    QFETCH(QByteArray, body);
    ManualTimers timers;
    auto updater = makeUpdater(timers);
    // A good check comes first so that there are values to lose; without it the empty fields below
    // would prove nothing.
    QVERIFY(reachAvailable(*updater));
    m_host.serveManifest(body);
    updater->checkForUpdate(false);
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), QStringLiteral("check-error"));
    QCOMPARE(updater->manifest().version, QString());
    QCOMPARE(updater->manifest().upgraderUrl, QUrl());
    QCOMPARE(updater->manifest().bytes, 0);
    QCOMPARE(updater->manifest().upgradeable, false);
    // Nothing may be downloaded from the earlier manifest once a later one was refused.
    updater->startDownload();
    QCOMPARE(updater->state(), QStringLiteral("check-error"));
}

void TestKyUpdater::secondCheckWhileOneRunsDoesNothing()
{
    StubAnswer hang;
    hang.ending = StubAnswer::Ending::Hang;
    m_host.stub().script("GET", kManifestPath, { hang });
    ManualTimers timers;
    auto updater = makeUpdater(timers);
    int calls = 0;
    updater->statusCallback = [&] { ++calls; };
    updater->checkForUpdate(false);
    // Tried once right after the start and again, below, when the host already has the request, so
    // both moments are covered.
    updater->checkForUpdate(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_host.stub().requests().size(), 1, 20000);
    updater->checkForUpdate(true);
    QCOMPARE(calls, 1);
    // Still false: the ignored manual checks do not turn the running automatic one into a manual
    // one, nor do they add a timer.
    QCOMPARE(updater->status().value("manual").toBool(), false);
    QCOMPARE(timers.pending(), QList<int> { 10000 });
    QVERIFY(timers.fire(10000));
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), QStringLiteral("check-error"));
    QCOMPARE(m_host.stub().requests().size(), 1);
}

void TestKyUpdater::downloadOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    // The word is also what the updater logs after "KY update failure: ", so each row pins the
    // stage that refused the download.
    QTest::addColumn<QString>("failure"); // empty: the download completes
    QTest::newRow("complete") << "complete" << QString();
    QTest::newRow("declared length differs") << "declared" << "metadata";
    QTest::newRow("more bytes than announced") << "more" << "size-or-write";
    QTest::newRow("fewer bytes than announced") << "fewer" << "size";
    QTest::newRow("cut short") << "cut" << "response";
    QTest::newRow("wrong digest") << "digest" << "sha256";
    QTest::newRow("redirect") << "redirect" << "metadata";
    QTest::newRow("status 404") << "404" << "metadata";
    QTest::newRow("status 206") << "206" << "metadata";
    QTest::newRow("deadline expired") << "deadline" << "response";
}

void TestKyUpdater::downloadOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);

    StubAnswer answer;
    answer.bodyFile = m_installerFile;
    answer.headers.append({ QByteArray("Content-Type"), QByteArray("application/octet-stream") });
    QString sha = m_installerSha;
    if (kind == u"complete") {
        // 1052675 bytes in pieces of 131072 make 8 full pieces and one of 4099. The pauses keep
        // them apart, which the progress check below relies on.
        answer.chunkBytes = 131072;
        answer.pauseMs = 2;
    } else if (kind == u"declared") {
        // The length in the header contradicts the manifest by one byte, so the headers alone are
        // enough to refuse.
        answer.declaredLength = m_installerSize + 1;
    } else if (kind == u"more") {
        // With no length in the headers, the surplus shows only when the received bytes are
        // counted.
        answer.declaredLength = StubAnswer::kNoLength;
        answer.extraBytes = QByteArray(70000, 'x');
    } else if (kind == u"fewer" || kind == u"cut") {
        answer.bodyFile.clear();
        answer.body = installerBytes().left(m_installerSize - 1000);
        // Both send 1000 bytes too few. Without a declared length the answer looks complete and
        // the size check catches it; with the full length declared, the transfer itself fails.
        answer.declaredLength = kind == u"fewer" ? StubAnswer::kNoLength : m_installerSize;
        if (kind == u"cut")
            answer.headers.append({ QByteArray("Connection"), QByteArray("close") });
    } else if (kind == u"digest") {
        // The manifest names another digest while the bytes and their number stay right, so only
        // the digest comparison can fail.
        sha = QString(64, u'0');
    } else if (kind == u"redirect") {
        answer = StubAnswer::redirect(m_host.stub().url(QStringLiteral("/downloads/other.exe")).toString());
        m_host.stub().script("GET", QStringLiteral("/downloads/other.exe"), { StubAnswer {} });
    } else if (kind == u"404" || kind == u"206") {
        // 206 is a success code in HTTP, yet it stands for a part of the file and is refused like
        // the 404.
        answer.status = kind.toInt();
    } else if (kind == u"deadline") {
        // Sends 300000 bytes and then stalls, so the download is under way but can end only by its
        // deadline.
        answer.bodyFile.clear();
        answer.body = installerBytes().left(300000);
        answer.declaredLength = m_installerSize;
        answer.ending = StubAnswer::Ending::Stall;
    }
    m_host.stub().script("GET", kInstallerPath, { answer });

    ManualTimers timers;
    auto updater = makeUpdater(timers);
    // Served directly and not through reachAvailable(), because the digest row needs its own value
    // in the manifest.
    m_host.serveManifest(toJson(m_host.manifest(m_installerSize, sha)));
    updater->checkForUpdate(false);
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), QStringLiteral("available"));

    QList<QVariantMap> statuses;
    // Set only after the check, so the list holds statuses of the download alone.
    updater->statusCallback = [&] { statuses << updater->status(); };
    updater->startDownload();
    QCOMPARE(updater->state(), QStringLiteral("downloading"));
    // The check was automatic, but starting a download marks the status as manual.
    QCOMPARE(updater->status().value("manual").toBool(), true);
    if (kind == u"deadline") {
        QTRY_VERIFY_WITH_TIMEOUT(updater->status().value("received").toLongLong() > 0, 20000);
        // The literal pins the deadline expected for this size; the timer is then fired by the
        // value the updater's own function gives.
        QVERIFY(timers.pending().contains(600000));
        QVERIFY(timers.fire(updateDownloadDeadlineMs(m_installerSize)));
    }
    QVERIFY(settles(*updater));

    const QString folder = QFileInfo(updater->installerPath()).path();
    // One request even after a failure: the updater does not try again by itself.
    QCOMPARE(m_host.stub().requestCount("GET", kInstallerPath), 1);
    if (failure.isEmpty()) {
        // Until the installer's signature is checked, no download goes further.
        QCOMPARE(updater->state(), QStringLiteral("verify-error"));
        QFile written(updater->installerPath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == installerBytes());
        QCOMPARE(sha256sum(updater->installerPath()), m_installerSha);
        // Only the final name is left, so the unfinished copy was renamed or removed.
        QCOMPARE(entriesOf(folder), QStringList { "KY-VPN-Update.exe" });
        qint64 last = 0;
        int growing = 0;
        for (const QVariantMap &status : std::as_const(statuses)) {
            if (status.value("state").toString() != u"downloading")
                continue;
            QVERIFY(status.value("busy").toBool());
            // Progress may repeat a value but never goes back; `growing` counts the statuses that
            // moved it on.
            QVERIFY(status.value("received").toLongLong() >= last);
            growing += status.value("received").toLongLong() > last ? 1 : 0;
            last = status.value("received").toLongLong();
        }
        // 8 of the 9 pieces are enough, since two may arrive in one read.
        QVERIFY2(growing >= 8, qPrintable(QString::number(growing)));
        QCOMPARE(last, m_installerSize);
        QVERIFY(!m_warningLog->contains(QStringLiteral("KY update failure")));
    } else {
        QCOMPARE(updater->state(), QStringLiteral("download-error"));
        QVERIFY2(m_warningLog->contains("KY update failure: " + failure), qPrintable(m_warningLog->lines().join(u'\n')));
        QCOMPARE(entriesOf(folder), QStringList()); // neither the installer nor its unfinished copy
        QCOMPARE(updater->status().value("busy").toBool(), false);
    }
    if (kind == u"deadline")
        QVERIFY(m_warningLog->contains(QStringLiteral("deadlineExpired true")));
}

void TestKyUpdater::downloadOnlyWhenAvailable()
{
    // Were a download to start by mistake, it would reach this answer and be counted as a request.
    m_host.stub().script("GET", kInstallerPath, { StubAnswer::withStatus(404) });
    ManualTimers timers;
    auto updater = makeUpdater(timers);
    // The state is compared as well as the request count, because a started download turns to
    // "downloading" at once while its request may not have reached the host yet.
    const auto refused = [&] {
        const QString before = updater->state();
        updater->startDownload();
        return updater->state() == before && m_host.stub().requestCount("GET", kInstallerPath) == 0;
    };
    QVERIFY(refused()); // idle

    const auto checkWith = [&](const QByteArray &body) {
        m_host.serveManifest(body);
        updater->checkForUpdate(false);
        return settles(*updater);
    };
    QVERIFY(checkWith(manifestBody([](QJsonObject &latest, QJsonObject &, QJsonObject &) {
        latest["version"] = kCurrentVersion;
        latest["release_id"] = kyClientReleaseId;
    })));
    QCOMPARE(updater->state(), QStringLiteral("current"));
    QVERIFY(refused());
    // The list is valid but does not hold the running version.
    QVERIFY(checkWith(manifestBody([](QJsonObject &, QJsonObject &upgrader, QJsonObject &) {
        upgrader["from_versions"] = QJsonArray { "1.0.0.0" };
    })));
    QCOMPARE(updater->state(), QStringLiteral("not-ready"));
    QVERIFY(refused());
    QVERIFY(checkWith("{}"));
    QCOMPARE(updater->state(), QStringLiteral("check-error"));
    QVERIFY(refused());

    StubAnswer hang;
    hang.ending = StubAnswer::Ending::Hang;
    m_host.stub().script("GET", kManifestPath, { hang });
    updater->checkForUpdate(false);
    QCOMPARE(updater->state(), QStringLiteral("checking"));
    // Refused in the middle of a check too; firing the deadline then ends that check so the next
    // can start.
    QVERIFY(refused());
    QVERIFY(timers.fire(10000));
    QVERIFY(settles(*updater));

    QVERIFY(checkWith(manifestBody()));
    QCOMPARE(updater->state(), QStringLiteral("available"));
    updater->startDownload();
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), QStringLiteral("download-error"));
    // The allowed download above left one request, and refused() expects none. After a failure, a
    // new check is needed before another download.
    m_host.stub().clearRequests();
    QVERIFY(refused());
}

void TestKyUpdater::linkOnTheWayRefusesTheDownload_data()
{
    QTest::addColumn<bool>("linkAtUpdates");
    QTest::newRow("link at Updates") << true;
    QTest::newRow("link above the data folder") << false;
}

void TestKyUpdater::linkOnTheWayRefusesTheDownload()
{
    QFETCH(bool, linkAtUpdates);
    QTemporaryDir root;
    const QString elsewhere = root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QString dataFolder;
    if (linkAtUpdates) {
        dataFolder = root.filePath("data");
        QVERIFY(QDir().mkpath(dataFolder));
        // The data folder is real and its last step is the link, whereas in the other case the
        // link lies higher up and the folders below it do not exist yet.
        QVERIFY(QFile::link(elsewhere, dataFolder + "/Updates"));
    } else {
        QVERIFY(QFile::link(elsewhere, root.filePath("link")));
        dataFolder = root.filePath("link/Local/KestrelYard");
    }
    m_host.stub().script("GET", kInstallerPath, { StubAnswer {} });
    ManualTimers timers;
    auto updater = makeUpdater(timers, dataFolder);
    QVERIFY(reachAvailable(*updater));
    updater->startDownload();
    // No wait is needed: the folder is examined inside startDownload(), before any request is
    // sent.
    QCOMPARE(updater->state(), QStringLiteral("download-error"));
    QVERIFY(m_warningLog->contains(QStringLiteral("KY update failure: protected-directory")));
    // Empty means that nothing was created through the link, not even a folder.
    QCOMPARE(entriesOf(elsewhere), QStringList());
    QCOMPARE(m_host.stub().requestCount("GET", kInstallerPath), 0);
}

void TestKyUpdater::newFolderIsOwnerOnlyAndEarlierDownloadsGo()
{
    QTemporaryDir root;
    const QString dataFolder = root.filePath("data");
    const QString updates = dataFolder + "/Updates";
    // Builds one folder below Updates with the given files and returns its path, so each case is
    // named by what it holds.
    const auto folderWith = [&](const QString &name, const QStringList &files) {
        QDir().mkpath(updates + u'/' + name);
        for (const QString &file : files) {
            QFile handle(updates + u'/' + name + u'/' + file);
            handle.open(QIODevice::WriteOnly);
            handle.write("old");
        }
        return updates + u'/' + name;
    };
    // The first three folders have UUID names and hold only the installer, an unfinished copy or
    // nothing, and these must go.
    const QString installer = folderWith("0b6f0c1e-5d52-4b8f-9a57-2d3e1c0f7a11", { "KY-VPN-Update.exe" });
    const QString unfinished = folderWith("1c7a1d2f-6e63-4c9a-8b68-3e4f2d1a8b22", { "KY-VPN-Update.exe.Ab3dE9" });
    const QString empty = folderWith("2d8b2e3a-7f74-4dab-9c79-4f5a3e2b9c33", {});
    // One foreign file protects the whole folder, the installer beside it included.
    const QString otherFile = folderWith("3e9c3f4b-8a85-4ebc-8d8a-5a6b4f3cad44", { "KY-VPN-Update.exe", "notes.txt" });
    const QString notUuid = folderWith("keep-me", { "KY-VPN-Update.exe" });
    const QString target = root.filePath("target");
    QVERIFY(QDir().mkpath(target));
    QFile targetFile(target + "/KY-VPN-Update.exe");
    QVERIFY(targetFile.open(QIODevice::WriteOnly));
    targetFile.close();
    // The name fits, but it is a link, and following it would delete files outside Updates.
    const QString link = updates + "/4fad4a5c-9b96-4fcd-9e9b-6b7c5a4dbe55";
    QVERIFY(QFile::link(target, link));
    // Here the folder is real and the installer inside it is the link.
    const QString linkedInstaller = folderWith("5abe5b6d-aca7-4ade-8fac-7c8d6b5ecf66", {}) + "/KY-VPN-Update.exe";
    QVERIFY(QFile::link(target + "/KY-VPN-Update.exe", linkedInstaller));

    // The download only has to start, since the old folders are cleared on the way; the 404 ends
    // it quickly.
    m_host.stub().script("GET", kInstallerPath, { StubAnswer::withStatus(404) });
    ManualTimers timers;
    auto updater = makeUpdater(timers, dataFolder);
    QVERIFY(reachAvailable(*updater));
    updater->startDownload();
    QVERIFY(settles(*updater));
    QCOMPARE(updater->state(), QStringLiteral("download-error"));

    QVERIFY(!QFileInfo::exists(installer));
    QVERIFY(!QFileInfo::exists(unfinished));
    QVERIFY(!QFileInfo::exists(empty));
    QVERIFY(QFileInfo::exists(otherFile + "/KY-VPN-Update.exe"));
    QVERIFY(QFileInfo::exists(notUuid + "/KY-VPN-Update.exe"));
    // isSymLink() looks at the link itself, while exists() follows it and would speak for the
    // target.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(target + "/KY-VPN-Update.exe"));
    QVERIFY(QFileInfo(linkedInstaller).isSymLink());

    const QString folder = QFileInfo(updater->installerPath()).path();
    // The new download has its own folder directly below Updates.
    QCOMPARE(QFileInfo(folder).path(), updates);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so these must be clear as
    // well as the group's and others' rights.
    QCOMPARE(status.st_mode & 07777, mode_t(0700));

    // The failed download's folder goes with the next attempt.
    updater->checkForUpdate(false);
    QVERIFY(settles(*updater));
    updater->startDownload();
    QVERIFY(settles(*updater));
    QVERIFY(!QFileInfo::exists(folder));
}

// Runs with a QCoreApplication, so there is an event loop for the network but no display is
// needed.
QTEST_GUILESS_MAIN(TestKyUpdater)
#include "tst_kyupdater.moc"
