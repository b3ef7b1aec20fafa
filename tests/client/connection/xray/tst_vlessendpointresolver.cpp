/*
 * Drives the VLESS endpoint resolver with lookups that the test answers by hand, so each outcome
 * comes at a chosen moment. A test starts the resolver on a configuration whose server is a host
 * name, takes the held lookup from FakeLookups, answers it and counts which callback ran. The
 * rewrite rows skip the resolver and check the step that puts an address into the configuration
 * and keeps the name for TLS or REALITY. The last test uses the real system lookup. Start, answer,
 * timeout and cancel must together give at most one callback for each accepted start.
 */
#include "client/connection/xray/vlessendpointresolver.h"
#include "common/vless/vlesspeer.h"
#include "xrayfixtures.h"

#include <QTest>

using namespace corvel;

namespace {

// Lookups held until the test answers them, so no answer races a timer.
struct FakeLookups
{
    // A held lookup. Its place in the list is the index that answer() takes, and its id is that
    // index plus one, because a refused lookup neither joins the list nor uses up an id.
    struct Pending
    {
        QString host;
        QPointer<QObject> context;
        std::function<void(const QHostInfo &)> done;
    };
    QList<Pending> pending;
    // Aborting only notes the id here and leaves the entry in pending, so a test can still deliver
    // an answer after the abort.
    QList<int> aborted;
    int nextId = 1;
    bool refuse = false;

    KyVlessEndpointResolver::HostLookup lookup()
    {
        // The function captures this, so a FakeLookups must outlive the resolver that holds it.
        // The tests get that by declaring it before the resolver.
        return [this](const QString &host, QObject *context, std::function<void(const QHostInfo &)> done) {
            if (refuse)
                return -1;
            pending.append({host, context, std::move(done)});
            return nextId++;
        };
    }
    KyVlessEndpointResolver::AbortLookup abort()
    {
        return [this](int id) { aborted.append(id); };
    }
    // Runs the held callback at once, on the caller's stack, so a test can compare its counters on
    // the next line without an event loop. The entry is not removed, which lets a test answer the
    // same lookup twice. Addresses and error are set independently, so a failed lookup can still
    // carry addresses.
    void answer(int index, const QList<QHostAddress> &addresses, QHostInfo::HostInfoError error = QHostInfo::NoError)
    {
        QHostInfo info;
        info.setAddresses(addresses);
        info.setError(error);
        pending.at(index).done(info);
    }
};

// Builds a configuration with a single outbound whose server is vpn.example.com. The settings go
// under a key made from the security, for example "tls" gives "tlsSettings".
QJsonObject hostConfig(const QString &security = QStringLiteral("reality"), const QJsonValue &settings = {})
{
    QJsonObject outbound = realityVisionOutbound(QStringLiteral("vpn.example.com"));
    QJsonObject stream = outbound.value("streamSettings").toObject();
    stream.insert("security", security);
    // Whatever REALITY settings the fixture brings are dropped, so the settings seen later come
    // from the argument or from the rewrite.
    stream.remove("realitySettings");
    // The default argument {} makes a null value, not an undefined one. Both mean that no settings
    // member is added.
    if (!settings.isUndefined() && !settings.isNull())
        stream.insert(security + "Settings", settings);
    outbound.insert("streamSettings", stream);
    return plainConfig({outbound});
}

QJsonObject streamOf(const QJsonObject &config)
{
    return config.value("outbounds").toArray().at(0).toObject().value("streamSettings").toObject();
}

} // namespace

class TestVlessEndpointResolver : public QObject
{
    Q_OBJECT

private slots:
    void rewrite_data()
    {
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QJsonValue>("serverNameSettings"); // the security's settings afterwards

        QTest::newRow("reality name kept") << hostConfig("reality", QJsonObject{{"serverName", "cdn.example.org"}})
                                           << "198.51.100.4" << true
                                           << QJsonValue(QJsonObject{{"serverName", "cdn.example.org"}});
        // An empty name counts as missing and is replaced by the host name that the address pushes
        // out, whereas the name in the row above is not touched.
        QTest::newRow("reality empty name filled") << hostConfig("reality", QJsonObject{{"serverName", ""}})
                                                   << "198.51.100.4" << true
                                                   << QJsonValue(QJsonObject{{"serverName", "vpn.example.com"}});
        QTest::newRow("tls settings created") << hostConfig("tls") << "198.51.100.4" << true
                                              << QJsonValue(QJsonObject{{"serverName", "vpn.example.com"}});
        // The expected value is undefined because "noneSettings" must not exist afterwards:
        // without TLS or REALITY there is nowhere to keep the name.
        QTest::newRow("none gets no name") << hostConfig("none") << "198.51.100.4" << true
                                           << QJsonValue(QJsonValue::Undefined);
        // The rewrite still succeeds here, but settings of the wrong type stay as they were rather
        // than being replaced by an object.
        QTest::newRow("tls settings not an object") << hostConfig("tls", "x") << "198.51.100.4" << true
                                                    << QJsonValue("x");
        QTest::newRow("IPv6 answer") << hostConfig() << "2001:db8::1" << false << QJsonValue();
        QTest::newRow("loopback answer") << hostConfig() << "127.0.0.1" << false << QJsonValue();
        // This configuration does not name vpn.example.com as its server, so there is nothing to
        // replace and the rewrite is refused.
        QTest::newRow("literal server") << plainConfig() << "198.51.100.4" << false << QJsonValue();
    }

    void rewrite()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QFETCH(QJsonValue, serverNameSettings);
        QJsonObject result;
        QCOMPARE(rewriteVlessEndpoint(config, "vpn.example.com", QHostAddress(address), &result), accepted);
        // Refused rows end here, since their last column is only a filler.
        if (!accepted)
            return;
        VlessPeer peer;
        // This finder accepts an IPv4 literal as the peer, so finding one shows that the address
        // really took the place of the host name.
        QVERIFY(findUniqueVlessIpv4Peer(result, &peer));
        QCOMPARE(peer.address, address);
        const QJsonObject stream = streamOf(result);
        // The key follows the security of the rewritten stream, so one comparison serves the rows
        // for reality, tls and none. An absent member reads as undefined.
        QCOMPARE(stream.value(stream.value("security").toString() + "Settings"), serverNameSettings);
    }

    void resolution_data()
    {
        QTest::addColumn<QList<QHostAddress>>("answer");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("resolved"); // empty: failure

        QTest::newRow("IPv4") << QList<QHostAddress>{QHostAddress("198.51.100.4")} << 0 << "198.51.100.4";
        QTest::newRow("IPv6 only") << QList<QHostAddress>{QHostAddress("2001:db8::1")} << 0 << "";
        // The first usable IPv4 address is taken, so an IPv6 address ahead of it is skipped and
        // does not fail the lookup.
        QTest::newRow("IPv6 then IPv4") << QList<QHostAddress>{QHostAddress("2001:db8::1"), QHostAddress("198.51.100.5")}
                                        << 0 << "198.51.100.5";
        // The answer holds a good address on purpose: the error must win over it.
        QTest::newRow("lookup error") << QList<QHostAddress>{QHostAddress("198.51.100.4")}
                                      << int(QHostInfo::HostNotFound) << "";
        QTest::newRow("no addresses") << QList<QHostAddress>{} << 0 << "";
    }

    void resolution()
    {
        QFETCH(QList<QHostAddress>, answer);
        QFETCH(int, error);
        QFETCH(QString, resolved);
        FakeLookups lookups;
        // The deadline is far longer than the test can run, so only the answers given below can
        // end the attempt.
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 3600000);
        int resolvedCalls = 0, failedCalls = 0;
        QJsonObject result;
        QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &c) { ++resolvedCalls; result = c; },
                               [&] { ++failedCalls; }));
        QCOMPARE(lookups.pending.size(), 1);
        QCOMPARE(lookups.pending.at(0).host, QStringLiteral("vpn.example.com"));
        lookups.answer(0, answer, QHostInfo::HostInfoError(error));
        QCOMPARE(resolvedCalls, resolved.isEmpty() ? 0 : 1);
        QCOMPARE(failedCalls, resolved.isEmpty() ? 1 : 0);
        if (!resolved.isEmpty()) {
            VlessPeer peer;
            QVERIFY(findUniqueVlessIpv4Peer(result, &peer));
            QCOMPARE(peer.address, resolved);
        }
        // A repeated answer of the same lookup changes nothing.
        lookups.answer(0, answer);
        // The sum covers both kinds of row: whichever callback ran first, the second answer must
        // add no other call of either kind.
        QCOMPARE(resolvedCalls + failedCalls, 1);
    }

    // Covers the two ways in which start() returns false with nothing under way: the server needs
    // no lookup, or the lookup itself is refused with -1. In both, the return value is all the
    // caller gets, so it must not wait for a callback.
    void literalServerMakesNoLookup()
    {
        FakeLookups lookups;
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 1000);
        bool called = false;
        QVERIFY(!resolver.start(plainConfig(), [&](const QJsonObject &) { called = true; }, [&] { called = true; }));
        QVERIFY(lookups.pending.isEmpty());
        lookups.refuse = true;
        QVERIFY(!resolver.start(hostConfig(), [&](const QJsonObject &) { called = true; }, [&] { called = true; }));
        QVERIFY(!called);
    }

    void lateAnswerAfterTimeoutIsIgnored()
    {
        FakeLookups lookups;
        // No time passes in the test's own hands: the deadline is zero, so the
        // timer's failure is the first event the loop delivers.
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 0);
        int resolvedCalls = 0, failedCalls = 0;
        QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &) { ++resolvedCalls; }, [&] { ++failedCalls; }));
        QTRY_COMPARE(failedCalls, 1);
        // The timeout must also abort the lookup, whose id is 1 as the first one handed out.
        QCOMPARE(lookups.aborted, QList<int>{1});
        lookups.answer(0, {QHostAddress("198.51.100.4")});
        QCOMPARE(resolvedCalls, 0);
        QCOMPARE(failedCalls, 1);
    }

    void answerPastTheDeadlineFails()
    {
        FakeLookups lookups;
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 0);
        int resolvedCalls = 0, failedCalls = 0;
        QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &) { ++resolvedCalls; }, [&] { ++failedCalls; }));
        // Answered before the timer event is delivered, but after the deadline.
        lookups.answer(0, {QHostAddress("198.51.100.4")});
        QCOMPARE(failedCalls, 1);
        QCOMPARE(resolvedCalls, 0);
        // Lets the loop deliver a timer event that may still be waiting; it must not report the
        // same failure again.
        QTest::qWait(0);
        QCOMPARE(failedCalls, 1);
    }

    void secondStartIsRefusedAndItsCallbacksNeverRun()
    {
        FakeLookups lookups;
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 3600000);
        int first = 0, second = 0;
        QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &) { ++first; }, [&] { ++first; }));
        QVERIFY(!resolver.start(hostConfig(), [&](const QJsonObject &) { ++second; }, [&] { ++second; }));
        // The refused start must not have replaced the callbacks of the running one, so this
        // answer reaches the first pair.
        lookups.answer(0, {QHostAddress("198.51.100.4")});
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
    }

    void callbackMayStartAgainAndCancelStaysSilent()
    {
        FakeLookups lookups;
        KyVlessEndpointResolver resolver(nullptr, lookups.lookup(), lookups.abort(), 3600000);
        int calls = 0;
        // The failure callback starts the same resolver again, which works only if the finished
        // attempt was cleared before the callback was called.
        QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &) {}, [&] {
            ++calls;
            QVERIFY(resolver.start(hostConfig(), [&](const QJsonObject &) { ++calls; }, [&] { ++calls; }));
        }));
        lookups.answer(0, {}, QHostInfo::HostNotFound);
        QCOMPARE(calls, 1);
        resolver.cancel();
        // Only the second lookup was still open, so only id 2 is aborted; the first had already
        // been answered.
        QCOMPARE(lookups.aborted, QList<int>{2});
        lookups.answer(1, {QHostAddress("198.51.100.4")});
        QCOMPARE(calls, 1);
    }

    void realLookupOfLocalhost()
    {
        // The resolver's own system lookup answers on the resolver's thread.
        // ("localhost" is a single label, so no configuration may name it.)
        KyVlessEndpointResolver resolver;
        QHostInfo answer;
        bool answered = false;
        // The resolver is passed as the context object, and the callback is expected on the thread
        // where that object lives.
        const int id = KyVlessEndpointResolver::systemHostLookup(QStringLiteral("localhost"), &resolver,
                                                                 [&](const QHostInfo &info) {
                                                                     // A failed comparison leaves only this lambda,
                                                                     // before answered is set, so the wait below would
                                                                     // then run to its end.
                                                                     QCOMPARE(QThread::currentThread(), thread());
                                                                     answer = info;
                                                                     answered = true;
                                                                 });
        QVERIFY(id >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QCOMPARE(answer.error(), QHostInfo::NoError);
        QVERIFY(!answer.addresses().isEmpty());
        for (const QHostAddress &address : answer.addresses())
            QVERIFY(address.isLoopback());
        QJsonObject rewritten;
        QVERIFY(!rewriteVlessEndpoint(hostConfig(), "vpn.example.com", answer.addresses().first(), &rewritten));
    }
};

// Runs with a core application only: the timers and the lookup need an event loop but no display.
QTEST_GUILESS_MAIN(TestVlessEndpointResolver)
#include "tst_vlessendpointresolver.moc"
