/*
 * Runs the connectivity probe through the SOCKS5 proxy and the system tunnel probe from the tunnel
 * address, both against real peers on a private loopback, and judges them by their callback and
 * the JSON records they leave. main() enters the network before Qt starts, and initTestCase()
 * brings up the servers and the in-process peers. Tests get their settings from options(), which
 * also moves m_folder to a new place; recordPath() and verifyFiles() read from there, so they
 * speak of the latest options() call. The *_data slots feed rows to the test of the same name.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUdpSocket>
#include <QTest>

#include <optional>

#include "client/connection/probes/connectivityprobe.h"
#include "client/connection/probes/systemtunnelprobe.h"
#include "common/logging/logline.h"
#include "common/utils/networkutilities.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "support/probelab.h"
#include "support/tlstestpeer.h"
#include "tests/support/logcapture.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace probelab;

namespace {

// Set once in main() and read in initTestCase(), the first point at which the test run can report
// it.
QString g_networkError;

// Generous ceilings: every wait ends on the probe's own completion.
constexpr int kProbeCeilingMs = 60000;

struct Outcome
{
    // Unset until the callback runs, so a wait can tell "no answer yet" from "not reachable".
    std::optional<bool> reachable;
    // Counts callbacks, since a second one with the same result would not show in reachable.
    int calls = 0;
};

QUrl url(const QString &text)
{
    return QUrl(text);
}

QList<QUrl> urls(const QStringList &texts)
{
    QList<QUrl> list;
    for (const QString &text : texts)
        list << url(text);
    return list;
}

// A missing or malformed file gives an empty object, whose fields read as 0, false or empty. A
// check for such a value would pass on it, which is why verifyFiles() asks for the file itself
// first.
QJsonObject readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool parsesWithJq(const QString &path)
{
    // A second parser besides Qt's. With -e, jq also exits with an error when the value is null,
    // so valid JSON without a schemaVersion fails here too.
    ky::test::TestProcess jq;
    jq.start(QStringLiteral("jq"), { "-e", ".schemaVersion", path });
    return jq.waitForFinished(10000) && jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

// Rounds count from 1. An attempt without the field reads as round 0 and so belongs to neither
// round the callers ask for.
QJsonArray attemptsOfRound(const QJsonObject &record, int round)
{
    QJsonArray result;
    for (const QJsonValue &value : record.value("attempts").toArray()) {
        if (value.toObject().value("round").toInt() == round)
            result.append(value);
    }
    return result;
}

} // namespace

class TestReachabilityProbes : public QObject
{
    Q_OBJECT

private:
    Lab m_lab;
    std::unique_ptr<TlsTestPeer> m_peer;
    SilentListener m_silent;
    QString m_labError;
    int m_folderCount = 0;
    QString m_folder;

    // Each call takes the next folder, records/1, then records/2, so a file left by an earlier
    // probe can't satisfy a later check. Call it once per probe: after a second call the first
    // probe's records are out of reach of recordPath().
    KyProbeOptions options(const QString &checkHost = kOk)
    {
        m_folder = m_lab.recordFolder() + QStringLiteral("/%1").arg(++m_folderCount);
        KyProbeOptions result;
        result.recordFolder = m_folder;
        result.checkHost = checkHost;
        // The lab's servers use certificates from its own test CA, which the probe has to be told
        // about.
        result.extraCaCertificates = m_lab.caCertificates();
        result.watchdogIntervalMs = 50;
        return result;
    }

    // For example, "ky-connectivity" and "check" give ky-connectivity-last-check.json in the
    // current folder.
    QString recordPath(const QString &prefix, const QString &kind) const
    {
        return m_folder + QStringLiteral("/%1-last-%2.json").arg(prefix, kind);
    }

    // The files a record kind leaves: check always, failure and cancelled when
    // they apply; each one parses.
    void verifyFiles(const QString &prefix, bool reachable, bool cancelled)
    {
        // A failed check returns from this helper only; the calling test goes on, though it is
        // already marked as failed.
        QVERIFY(QFile::exists(recordPath(prefix, "check")));
        // A cancelled run counts as not reachable, so it leaves all three files: check, failure
        // and cancelled.
        QCOMPARE(QFile::exists(recordPath(prefix, "failure")), !reachable);
        QCOMPARE(QFile::exists(recordPath(prefix, "cancelled")), cancelled);
        for (const QString &kind : { "check", "failure", "cancelled" }) {
            if (QFile::exists(recordPath(prefix, kind)))
                QVERIFY2(parsesWithJq(recordPath(prefix, kind)), qPrintable(kind));
        }
        const QJsonObject record = readRecord(recordPath(prefix, "check"));
        QCOMPARE(record.value("reachable").toBool(), reachable);
        QCOMPARE(record.value("cancelled").toBool(), cancelled);
        QVERIFY(record.value("checkedUTC").toString().endsWith('Z'));
        QVERIFY(record.value("tlsAvailable").toBool());
    }

    // Runs one probe to its end and returns its check record. On a timeout the record is empty and
    // outcome->reachable stays unset, so callers look at that before anything else. The probe is
    // gone when this returns, so a predicate may refer to the caller's locals.
    QJsonObject runSystemProbe(const QStringList &targets, int stallMs, KyProbeOptions probeOptions,
                               KySystemTunnelProbe::RoutePredicate predicate, Outcome *outcome,
                               const QList<QHostAddress> &resolvers = { kResolver })
    {
        KySystemTunnelProbe probe(nullptr, urls(targets), stallMs, probeOptions);
        probe.start(kSource, resolvers, std::move(predicate), [outcome](bool reachable) {
            outcome->reachable = reachable;
            ++outcome->calls;
        });
        if (!QTest::qWaitFor([&] { return outcome->reachable.has_value(); }, kProbeCeilingMs))
            return {};
        // Read straight after the wait, so the probe has to have its record on disk by the time
        // its callback has been seen.
        return readRecord(recordPath("ky-system-tunnel", "check"));
    }

    // Stands in for the tunnel's routing: every address counts as inside except these two.
    static bool routedInLab(const QHostAddress &address)
    {
        return address != QHostAddress(kOutside) && address != kOutsideResolver;
    }

private slots:
    void initTestCase()
    {
        // Checked before the lab starts, because its servers need ports 443 and 53 of the private
        // loopback.
        if (!g_networkError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(g_networkError);
        m_labError = m_lab.start();
        if (!m_labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_labError);
        // Must follow m_lab.start(), which makes the certificate and key used here.
        m_peer = std::make_unique<TlsTestPeer>(m_lab.serverCertificate(), m_lab.serverKey());
        // Both take port 443, which works because they listen on different loopback addresses.
        if (!m_peer->listen(QHostAddress(kPeer), 443) || !m_silent.listenAt(QHostAddress(kHang), 443))
            KY_FIXTURE_UNAVAILABLE("the in-process peers cannot listen");
    }

    void connectivityOutcomes_data()
    {
        // The attempts column follows from the rounds: a success in the first round gives one
        // attempt per endpoint, a failure gives two. Four failing endpoints make 2 x 4 = 8, and an
        // empty list makes 0.
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QString>("checkHost");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("attempts");
        const auto at = [](const QString &address, const char *path) { return "https://" + address + path; };
        // All four requests are started, so four attempts are recorded although a single one gets
        // an answer.
        QTest::newRow("one 200 decides, the hanging rest is aborted")
            << QStringList { at(kHang, "/generate_204"), at(kHang, "/favicon.ico"), at(kOk, "/cdn-cgi/trace"), at(kHang, "/cdn-cgi/trace") }
            << kOk << kSocksPassword << true << 4;
        // checkHost is this very address, so its /generate_204 has to answer 204. It answers 200
        // in both rounds, which makes two attempts.
        QTest::newRow("the 204 endpoint answering 200 fails")
            << QStringList { at(kWrong, "/generate_204") } << kWrong << kSocksPassword << false << 2;
        // The same server, but a path and checkHost to which the strict 204 rule does not apply,
        // so a 204 is as good as a 200.
        QTest::newRow("another endpoint answering 204 passes")
            << QStringList { at(kWrong, "/cdn-cgi/trace") } << kOk << kSocksPassword << true << 1;
        QTest::newRow("a redirect to http is refused")
            << QStringList { at(kToHttp, "/cdn-cgi/trace") } << kOk << kSocksPassword << false << 2;
        // The redirect is followed within the same attempt, so the count stays at 1.
        QTest::newRow("a redirect to https is followed")
            << QStringList { at(kToHttps, "/cdn-cgi/trace") } << kOk << kSocksPassword << true << 1;
        QTest::newRow("all four failing twice: eight attempts")
            << QStringList { at(kNotFound, "/generate_204"), at(kNotFound, "/favicon.ico"), at(kNotFound, "/cdn-cgi/trace"), at(kNotFound, "/x") }
            << kOk << kSocksPassword << false << 8;
        // Both endpoints would pass with the right password, so the failure comes from the proxy
        // login alone: 2 x 2 attempts.
        QTest::newRow("a wrong SOCKS password fails every attempt")
            << QStringList { at(kOk, "/generate_204"), at(kOk, "/cdn-cgi/trace") } << kOk << QStringLiteral("wrong") << false << 4;
        QTest::newRow("no endpoints") << QStringList {} << kOk << kSocksPassword << false << 0;
    }

    void connectivityOutcomes()
    {
        QFETCH(QStringList, endpoints);
        QFETCH(QString, checkHost);
        QFETCH(QString, password);
        QFETCH(bool, reachable);
        QFETCH(int, attempts);
        Outcome outcome;
        // The 20 second limit is far above what the lab needs, so a hanging request ends by being
        // aborted and not by timing out.
        KyConnectivityProbe probe(nullptr, urls(endpoints), 20000, options(checkHost));
        probe.start(kSocksPort, kSocksUser, password, [&](bool result) {
            outcome.reachable = result;
            ++outcome.calls;
        });
        QVERIFY(QTest::qWaitFor([&] { return outcome.reachable.has_value(); }, kProbeCeilingMs));
        QCOMPARE(*outcome.reachable, reachable);
        verifyFiles("ky-connectivity", reachable, false);
        const QJsonObject record = readRecord(recordPath("ky-connectivity", "check"));
        QCOMPARE(record.value("schemaVersion").toInt(), 2);
        const QJsonArray list = record.value("attempts").toArray();
        QCOMPARE(list.size(), attempts);
        for (const QJsonValue &value : list) {
            const QJsonObject attempt = value.toObject();
            // endpointIndex points into the list given to the probe, which is how an attempt is
            // traced back to its address.
            const QString endpoint = endpoints.at(attempt.value("endpointIndex").toInt());
            // Whatever still hung when the probe ended stays unfinished.
            QCOMPARE(attempt.value("finished").toBool(), !endpoint.contains(kHang));
        }
        // Two full rounds mean that the first one failed as a whole. The second must then wait at
        // least 250 ms after the last failure: if round 1 ended at 40 ms, no attempt of round 2
        // may start before 290. The test for more than 0 leaves out the empty list, where 0 == 2 x
        // 0.
        if (attempts == 2 * endpoints.size() && attempts > 0) {
            qint64 lastFailure = 0;
            for (const QJsonValue &value : attemptsOfRound(record, 1))
                lastFailure = qMax(lastFailure, qint64(value.toObject().value("finishedElapsedMs").toDouble()));
            for (const QJsonValue &value : attemptsOfRound(record, 2))
                QVERIFY(value.toObject().value("startedElapsedMs").toDouble() >= lastFailure + 250);
        }
        // Gives a stray second callback a turn of the event loop to arrive before the calls are
        // counted.
        QTest::qWait(20);
        QCOMPARE(outcome.calls, 1);
    }

    void connectivityHangingReplyIsAborted()
    {
        // The peer accepts and stays silent, so an attempt can end only by this limit. With 300
        // ms, the check below asks for a duration of at least 270.
        const int timeoutMs = 300;
        Outcome outcome;
        KyConnectivityProbe probe(nullptr, { url("https://" + kHang + "/cdn-cgi/trace") }, timeoutMs, options());
        probe.start(kSocksPort, kSocksUser, kSocksPassword, [&](bool result) { outcome.reachable = result; });
        QVERIFY(QTest::qWaitFor([&] { return outcome.reachable.has_value(); }, kProbeCeilingMs));
        QCOMPARE(*outcome.reachable, false);
        for (const QJsonValue &value : readRecord(recordPath("ky-connectivity", "check")).value("attempts").toArray()) {
            const QJsonObject attempt = value.toObject();
            QVERIFY(attempt.value("networkError").toInt() != 0);
            // Timers may fire a little early; the reply was not given up long before its limit.
            QVERIFY(attempt.value("finishedElapsedMs").toDouble() - attempt.value("startedElapsedMs").toDouble()
                    >= timeoutMs * 0.9);
        }
    }

    void connectivityCancelAndRestart()
    {
        int calls = 0;
        {
            // Cancelling a connectivity probe that was never started leaves no record at all. The
            // system probe differs here: systemCancel() expects its files in the same case.
            KyConnectivityProbe probe(nullptr, { url("https://" + kHang + "/cdn-cgi/trace") }, 20000, options());
            probe.cancel();
            // The folder need not exist, as options() only names it; an empty one is accepted too.
            QVERIFY(!QDir(m_folder).exists() || QDir(m_folder).isEmpty());
        }
        KyConnectivityProbe probe(nullptr, { url("https://" + kHang + "/cdn-cgi/trace") }, 20000, options());
        probe.start(kSocksPort, kSocksUser, kSocksPassword, [&](bool) { ++calls; });
        // A second start on a running probe must be ignored. Its callback adds 100, so a wrong
        // count tells which of the two ran.
        probe.start(kSocksPort, kSocksUser, kSocksPassword, [&](bool) { calls += 100; });
        probe.cancel();
        // Checked with no wait in between: cancel() has to write the records before it returns.
        verifyFiles("ky-connectivity", false, true);
        // A cancelled probe must stay silent, so the event loop runs for a while before the count
        // is compared with 0.
        QTest::qWait(50);
        QCOMPARE(calls, 0);

        Outcome outcome;
        int ignored = 0;
        // The same double start without a cancel: the first call must still finish and report to
        // its own callback.
        KyConnectivityProbe twice(nullptr, { url("https://" + kOk + "/cdn-cgi/trace") }, 20000, options());
        twice.start(kSocksPort, kSocksUser, kSocksPassword, [&](bool result) { outcome.reachable = result; ++outcome.calls; });
        twice.start(kSocksPort, kSocksUser, kSocksPassword, [&](bool) { ++ignored; });
        QVERIFY(QTest::qWaitFor([&] { return outcome.reachable.has_value(); }, kProbeCeilingMs));
        QCOMPARE(*outcome.reachable, true);
        QCOMPARE(ignored, 0);
    }

    void systemResultCategories_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("checkHost");
        QTest::addColumn<QByteArray>("peerReply");
        QTest::addColumn<int>("resolverPasses");
        QTest::addColumn<QString>("category");
        // An empty reply stands for the plain 200 that the test fills in, and -1 in resolverPasses
        // leaves the resolver's route valid throughout.
        const QByteArray none;
        QTest::newRow("success") << "https://ok.test/cdn-cgi/trace" << kOk << none << -1 << "http_success";
        // Here checkHost is a name, so the 204 rule is matched on the host as written in the
        // target.
        QTest::newRow("the 204 target answering 200") << "https://wrong.test/generate_204" << "wrong.test" << none << -1 << "http_status_rejected";
        QTest::newRow("headers over the limit") << "https://big.test/cdn-cgi/trace" << kOk << none << -1 << "headers_too_large";
        QTest::newRow("peer closes") << "https://closed.test/cdn-cgi/trace" << kOk << none << -1 << "peer_closed";
        QTest::newRow("certificate of another CA") << "https://rogue.test/cdn-cgi/trace" << kOk << none << -1 << "tls_error";
        QTest::newRow("no such name") << "https://nx.test/cdn-cgi/trace" << kOk << none << -1 << "dns_error";
        QTest::newRow("name outside the tunnel") << "https://outside.test/cdn-cgi/trace" << kOk << none << -1 << "dns_no_routed_ipv4";
        // The resolver library reports an answer without A records as a lookup error.
        QTest::newRow("name with only an IPv6 address") << "https://v6only.test/cdn-cgi/trace" << kOk << none << -1 << "dns_error";
        // The target is an address, so there is no lookup to fail and the route to the destination
        // itself is what gets refused.
        QTest::newRow("address outside the tunnel") << "https://" + kOutside + "/cdn-cgi/trace" << kOk << none << -1 << "destination_route_invalid";
        QTest::newRow("silent peer") << "https://hang.test/cdn-cgi/trace" << kOk << none << -1 << "transport_stalled";
        QTest::newRow("query") << "https://ok.test/cdn-cgi/trace?x=1" << kOk << none << -1 << "invalid_endpoint";
        QTest::newRow("user information") << "https://user@ok.test/cdn-cgi/trace" << kOk << none << -1 << "invalid_endpoint";
        QTest::newRow("scheme http") << "http://ok.test/cdn-cgi/trace" << kOk << none << -1 << "invalid_endpoint";
        // The resolver passes one route check and fails the second. This row and the next depend
        // on how often the probe checks the resolver, so an added or dropped check there shifts
        // the numbers 1 and 3.
        QTest::newRow("resolver leaves before the lookup") << "https://ok.test/cdn-cgi/trace" << kOk << none << 1 << "resolver_route_invalid";
        QTest::newRow("resolver leaves before its answer") << "https://ok.test/cdn-cgi/trace" << kOk << none << 3 << "resolver_route_changed";
        // The blank line ends the headers, so the probe has a complete reply and rejects it for
        // its status line.
        QTest::newRow("garbage reply") << "https://peer.test/cdn-cgi/trace" << kOk << QByteArray("garbage\r\n\r\n") << -1 << "http_status_rejected";
        // No blank line ever comes, and 17000 bytes of one header must be past the probe's size
        // limit.
        QTest::newRow("headers that never end") << "https://peer.test/cdn-cgi/trace" << kOk
                                                << "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(17000, 'a') << -1 << "headers_too_large";
        // The same unfinished headers, but short. The peer then sends nothing more and keeps the
        // connection open, so the stall limit ends the attempt.
        QTest::newRow("headers that stop coming") << "https://peer.test/cdn-cgi/trace" << kOk
                                                  << QByteArray("HTTP/1.1 200 OK\r\n") << -1 << "transport_stalled";
    }

    void systemResultCategories()
    {
        QFETCH(QString, target);
        QFETCH(QString, checkHost);
        QFETCH(QByteArray, peerReply);
        QFETCH(int, resolverPasses);
        QFETCH(QString, category);
        // m_peer goes on counting requests from row to row, so later ones lie beyond the end of
        // the list. A list of one reply is not affected, as that reply serves any index.
        m_peer->setReplies({ peerReply.isEmpty() ? TlsTestPeer::status(200) : peerReply });
        KyProbeOptions probeOptions = options(checkHost);
        // These runs all fail and so go through their further rounds; a short pause keeps the rows
        // quick.
        probeOptions.roundPauseMs = 10;
        int resolverChecks = 0;
        // Lets the resolver through a set number of times. With resolverPasses 3, checks 1 to 3
        // pass and the fourth fails, as does every later one. Other addresses follow
        // routedInLab().
        const auto predicate = [&](const QHostAddress &address) {
            if (address == kResolver && resolverPasses >= 0)
                return ++resolverChecks <= resolverPasses;
            return routedInLab(address);
        };
        Outcome outcome;
        const QJsonObject record = runSystemProbe({ target }, 300, probeOptions, predicate, &outcome);
        QVERIFY(outcome.reachable.has_value());
        // One target is never a good round: a name and an address must both answer.
        QCOMPARE(*outcome.reachable, false);
        verifyFiles("ky-system-tunnel", false, false);
        // Only the first attempt is compared. In the resolver rows the counter is used up by then,
        // so later attempts may fail at an earlier check and get another category.
        const QJsonObject first = record.value("attempts").toArray().first().toObject();
        QCOMPARE(first.value("resultCategory").toString(), category);
        QCOMPARE(first.value("succeeded").toBool(), category == "http_success");
    }

    void systemRoundPatterns_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QList<QByteArray>>("peerReplies");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("goodRounds");
        // Each round needs an answer from a name and from an address. The name target answers well
        // throughout, so the scripted replies of the address peer decide which rounds are good.
        const QString name = QStringLiteral("https://ok.test/cdn-cgi/trace");
        const QString peer = "https://" + kPeer + "/cdn-cgi/trace";
        const QByteArray good = TlsTestPeer::status(200);
        const QByteArray bad = TlsTestPeer::status(503);
        // Two good rounds in a row are enough, so the probe stops without a third.
        QTest::newRow("good, good") << QStringList { name, peer } << QList<QByteArray> { good, good } << true << 2 << 2;
        QTest::newRow("bad, good, good") << QStringList { name, peer } << QList<QByteArray> { bad, good, good } << true << 3 << 2;
        // The bad round sets the count back: it goes 1, 0, 1. Three rounds are the most there are,
        // so the probe fails with one good round on record.
        QTest::newRow("good, bad, good") << QStringList { name, peer } << QList<QByteArray> { good, bad, good } << false << 3 << 1;
        // Two addresses answer, but the only name can't be resolved, so no round is good.
        QTest::newRow("only the address targets answer")
            << QStringList { "https://nx.test/cdn-cgi/trace", "https://" + kOk + "/cdn-cgi/trace", peer }
            << QList<QByteArray> { good } << false << 3 << 0;
        QTest::newRow("a name and an address end the round, the silent one is cut off")
            << QStringList { name, peer, "https://hang.test/cdn-cgi/trace" } << QList<QByteArray> { good } << true << 2 << 2;
        // An http target is refused while its attempt is being prepared, so later rounds get a
        // replacement attempt for it.
        QTest::newRow("an attempt that failed while prepared is replaced")
            << QStringList { name, peer, "http://ok.test/cdn-cgi/trace" } << QList<QByteArray> { good } << true << 2 << 2;
    }

    void systemRoundPatterns()
    {
        QFETCH(QStringList, targets);
        QFETCH(QList<QByteArray>, peerReplies);
        QFETCH(bool, reachable);
        QFETCH(int, rounds);
        QFETCH(int, goodRounds);
        // A fresh peer, so that its request count starts at 0 and the first scripted reply goes to
        // the first round.
        TlsTestPeer peer(m_lab.serverCertificate(), m_lab.serverKey());
        // Frees port 443 on kPeer, without which the local peer could not listen. Slots run in the
        // order they are declared, so systemResultCategories() is done with m_peer by now.
        m_peer.reset();
        QVERIFY(peer.listen(QHostAddress(kPeer), 443));
        peer.setReplies(peerReplies);
        Outcome outcome;
        KyProbeOptions probeOptions = options();
        probeOptions.roundPauseMs = 20;
        // With a 20 second stall limit, the silent target can't fail by itself within a round; it
        // has to be cut off.
        const QJsonObject record = runSystemProbe(targets, 20000, probeOptions, routedInLab, &outcome);
        m_peer = std::make_unique<TlsTestPeer>(m_lab.serverCertificate(), m_lab.serverKey());
        QVERIFY(outcome.reachable.has_value());
        QCOMPARE(*outcome.reachable, reachable);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(record.value("schemaVersion").toInt(), 7);
        QCOMPARE(record.value("completedGoodRounds").toInt(), goodRounds);
        verifyFiles("ky-system-tunnel", reachable, false);

        // Only activated rounds sent a request: the peer saw one per round, from the tunnel's address,
        // with exactly the probe's bytes.
        QCOMPARE(peer.requests().size(), rounds);
        for (const QByteArray &request : peer.requests())
            QCOMPARE(request, QByteArray("GET /cdn-cgi/trace HTTP/1.1\r\nHost: " + kPeer.toLatin1()
                                         + "\r\nUser-Agent: KestrelYard/Windows-System-Tunnel\r\nConnection: close\r\n\r\n"));
        for (const QHostAddress &client : peer.clientAddresses())
            QCOMPARE(client, kSource);

        // Attempts may be prepared for a round that never starts. They have no activation time and
        // are left out, so this ends as the number of the last round that really ran.
        int lastActivated = 0;
        bool superseded = false;
        for (const QJsonValue &value : record.value("attempts").toArray()) {
            const QJsonObject attempt = value.toObject();
            if (attempt.contains("activatedElapsedMs"))
                lastActivated = qMax(lastActivated, attempt.value("round").toInt());
            // Set when an attempt was replaced before its round began, which the http row at the
            // end requires to happen at least once.
            superseded = superseded || attempt.value("supersededBeforeActivation").toBool();
            const QString target = targets.at(attempt.value("endpointIndex").toInt());
            if (target.startsWith("http:"))
                QCOMPARE(attempt.value("resultCategory").toString(), "invalid_endpoint");
            // The other two targets settle the round, so the silent attempt is dropped and stays
            // unfinished in the record.
            if (target.contains("hang.test") && attempt.value("round").toInt() == 1)
                QCOMPARE(attempt.value("finished").toBool(), false);
            // Prepared ahead, sent only once its round started.
            if (attempt.contains("requestSentElapsedMs"))
                QVERIFY(attempt.value("requestSentElapsedMs").toDouble() >= attempt.value("activatedElapsedMs").toDouble());
            // Shows that round 2 was made ready in advance: its TLS handshake was done and the
            // attempt prepared before the round was activated.
            if (attempt.value("round").toInt() == 2 && target == "https://" + kPeer + "/cdn-cgi/trace") {
                QVERIFY(attempt.contains("encryptedElapsedMs"));
                QVERIFY(attempt.value("preparedElapsedMs").toDouble() < attempt.value("activatedElapsedMs").toDouble());
            }
        }
        QCOMPARE(lastActivated, rounds);
        if (targets.last().startsWith("http:"))
            QVERIFY(superseded);
    }

    // The probe looks up the route of every address it meets, as the
    // protocols' route checks do; the console gets one line per probe.
    void routeChecksMakeOneConsoleLine()
    {
        InMemoryRouteTable routes;
        // The table's one route leads to interface 7, the index the predicate asks for, so an
        // address passes only if the lookup went through this table.
        routes.addRoute({ 0, 0, true, 0, 7, 0 });
        const auto routedThroughTheTable = [&routes](const QHostAddress &address) {
            return NetworkUtilities::bestRouteInterfaceIndex(address, routes) == 7 && routedInLab(address);
        };
        TlsTestPeer peer(m_lab.serverCertificate(), m_lab.serverKey());
        // As in systemRoundPatterns(), the port has to be free before the local peer can take it.
        m_peer.reset();
        QVERIFY(peer.listen(QHostAddress(kPeer), 443));
        peer.setReplies({ TlsTestPeer::status(200), TlsTestPeer::status(200) });
        Outcome outcome;
        KyProbeOptions probeOptions = options();
        probeOptions.roundPauseMs = 20;
        // Created just before the run, so that nothing logged during the setup counts towards the
        // single line expected.
        LogCapture log;
        runSystemProbe({ QStringLiteral("https://ok.test/cdn-cgi/trace"), "https://" + kPeer + "/cdn-cgi/trace" },
                       20000, probeOptions, routedThroughTheTable, &outcome);
        m_peer = std::make_unique<TlsTestPeer>(m_lab.serverCertificate(), m_lab.serverKey());
        QVERIFY(outcome.reachable.value_or(false));
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("debug: The tunnel probe found the tunnel reachable; route checks: ")),
                 qPrintable(lines.first()));
        // The console names the event whole.
        QCOMPARE(consoleEventName(lines.first().mid(7)), QStringLiteral("The tunnel probe found the tunnel reachable; route checks"));
        // The last word of the line is the number of route checks. Two targets over two rounds
        // need more than 2; a word that is not a number reads as 0 and fails as well.
        QVERIFY(lines.first().section(u' ', -1).toInt() > 2);
    }

    void systemResolversOutsideTheTunnel()
    {
        QUdpSocket outside;
        // Listens where the outside resolver would be, so a query sent there by mistake would wait
        // in this socket and be noticed.
        QVERIFY(outside.bind(kOutsideResolver, 53));
        Outcome outcome;
        // The outside resolver comes first in the list, so the probe has to skip it by its route
        // before it uses the second.
        const QJsonObject record = runSystemProbe({ "https://ok.test/cdn-cgi/trace", "https://" + kOk + "/cdn-cgi/trace" },
                                                  20000, options(), routedInLab, &outcome, { kOutsideResolver, kResolver });
        QCOMPARE(outcome.reachable, std::optional<bool>(true));
        QVERIFY(!outside.hasPendingDatagrams());
        // Only lookups carry this field. The value 1 shows that the skipped resolver was not
        // counted as a try.
        for (const QJsonValue &value : record.value("attempts").toArray()) {
            if (value.toObject().contains("dnsResolverAttempts"))
                QCOMPARE(value.toObject().value("dnsResolverAttempts").toInt(), 1);
        }

        // With no resolver left inside, the probe ends at once.
        Outcome none;
        KySystemTunnelProbe probe(nullptr, urls({ "https://ok.test/cdn-cgi/trace" }), 20000, options());
        probe.start(kSource, { kOutsideResolver }, routedInLab, [&](bool result) { none.reachable = result; });
        // No event loop runs between start() and this check, so the callback has to come from
        // within start().
        QCOMPARE(none.reachable, std::optional<bool>(false));
        QVERIFY(!outside.hasPendingDatagrams());
        verifyFiles("ky-system-tunnel", false, false);
    }

    void systemBadInput_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("predicate");
        // Every row spoils a single argument and keeps the others valid, so a refusal can be put
        // down to that argument.
        const QStringList targets { "https://ok.test/cdn-cgi/trace" };
        QTest::newRow("no targets") << QStringList {} << kSource.toString() << 20000 << true;
        QTest::newRow("source not IPv4") << targets << QStringLiteral("::1") << 20000 << true;
        // An empty string makes a null QHostAddress.
        QTest::newRow("no source") << targets << QString() << 20000 << true;
        QTest::newRow("stall limit 0") << targets << kSource.toString() << 0 << true;
        QTest::newRow("no predicate") << targets << kSource.toString() << 20000 << false;
    }

    void systemBadInput()
    {
        QFETCH(QStringList, targets);
        QFETCH(QString, source);
        QFETCH(int, stallMs);
        QFETCH(bool, predicate);
        Outcome outcome;
        KySystemTunnelProbe probe(nullptr, urls(targets), stallMs, options());
        // An empty predicate is passed as such and must be refused by start(), not called.
        probe.start(QHostAddress(source), { kResolver }, predicate ? KySystemTunnelProbe::RoutePredicate(routedInLab) : nullptr,
                    [&](bool result) {
                        outcome.reachable = result;
                        ++outcome.calls;
                    });
        // Checked without a wait: bad input has to be reported before start() returns, with both
        // records written and no attempt made.
        QCOMPARE(outcome.reachable, std::optional<bool>(false));
        verifyFiles("ky-system-tunnel", false, false);
        QCOMPARE(readRecord(recordPath("ky-system-tunnel", "check")).value("attempts").toArray().size(), 0);
        // The probe has already finished, so cancelling it must change nothing: no cancelled
        // record and no second callback.
        probe.cancel();
        QVERIFY(!QFile::exists(recordPath("ky-system-tunnel", "cancelled")));
        QCOMPARE(outcome.calls, 1);
    }

    void systemCancel()
    {
        {
            KySystemTunnelProbe probe(nullptr, urls({ "https://ok.test/cdn-cgi/trace" }), 20000, options());
            // Even without a start, cancelling this probe leaves a full set of records.
            probe.cancel();
            verifyFiles("ky-system-tunnel", false, true);
        }
        int calls = 0;
        KySystemTunnelProbe probe(nullptr, urls({ "https://hang.test/cdn-cgi/trace" }), 20000, options());
        probe.start(kSource, { kResolver }, routedInLab, [&](bool) { ++calls; });
        probe.start(kSource, { kResolver }, routedInLab, [&](bool) { calls += 100; });
        // Lets the event loop run, so that cancel() meets a probe that had time to begin its work.
        QTest::qWait(20);
        probe.cancel();
        verifyFiles("ky-system-tunnel", false, true);
        // Time for a late callback to show up; neither start may report after the cancel.
        QTest::qWait(50);
        QCOMPARE(calls, 0);
    }
};

int main(int argc, char **argv)
{
    // Before any thread exists, so every thread and child shares the private network.
    g_networkError = enterPrivateNetwork();
    // An error from the line above does not stop the program; initTestCase() reports it within the
    // run.
    QCoreApplication app(argc, argv);
    // Declared after app and so destroyed before it: the lab stops its processes while the
    // application object still exists.
    TestReachabilityProbes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reachabilityprobes.moc"
