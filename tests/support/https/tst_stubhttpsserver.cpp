/*
 * Checks, over real HTTPS requests, which scripted route the stub picks. initTestCase() makes the
 * authority, starts the stub with it and scripts the routes once; each data row then sends one
 * request through ask(). Every scripted answer has a body that names its route, so comparing
 * bodies shows which route was chosen.
 */
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <memory>

#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

namespace {

// The longest ask() waits for one reply, in milliseconds.
constexpr int kWaitMs = 20000;

StubAnswer named(const QByteArray &name)
{
    return StubAnswer::withBody(name, "text/plain");
}

} // namespace

// Which scripted route answers a request: an exact target, a route whose
// conditions on the query and the JSON body hold, or the path alone.
class TestStubHttpsServer : public QObject
{
    Q_OBJECT

    TestCertificateAuthority authority;
    // Declared after the authority it is built with, so it is destroyed first.
    std::unique_ptr<StubHttpsServer> stub;
    QNetworkAccessManager network;

    // The answer's body, or the status when it is not 200.
    QByteArray ask(const QByteArray &method, const QString &target, const QByteArray &body)
    {
        QNetworkRequest request(stub->url(target));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities instead of adding to it: the handshake succeeds only if
        // the stub's certificate was issued by the test's own authority.
        tls.setCaCertificates(authority.certificates());
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
        QEventLoop loop;
        // Whichever comes first ends the wait, the reply or the time limit. The loop is the
        // timer's context, so a timer still pending when the loop is destroyed never fires.
        connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // Without any HTTP response, as after a failed handshake or a timeout, the attribute is
        // invalid and toInt() gives 0. The caller then sees "0", which no row expects.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status == 200 ? reply->readAll() : QByteArray::number(status);
    }

private slots:
    void initTestCase()
    {
        QString error = authority.create();
        // The stub is built only once the authority exists; an error from either step ends up in
        // the same variable.
        if (error.isEmpty()) {
            stub = std::make_unique<StubHttpsServer>(authority);
            error = stub->start();
        }
        // `stub` is still null when create() failed, so the scripting below relies on leaving the
        // function here.
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the stub cannot start: ") + error);

        // No conditions, so this is the fallback for /list. It is scripted first, yet the "query
        // holds" row expects "udp": a route whose conditions hold goes before it.
        stub->script("GET", QStringLiteral("/list"), { named("any") });
        stub->script("GET", QStringLiteral("/list"), { named("udp") }, { { { "mode", "udp" } }, {} });
        // No row expects this answer. A request with both parameters meets these conditions, but
        // the "udp" route above holds as well and was scripted earlier, so the number of
        // conditions met does not count.
        stub->script("GET", QStringLiteral("/list"), { named("udp-jp") },
                     { { { "mode", "udp" }, { "country", "JP" } }, {} });
        // Here the query is part of the target itself, not a condition.
        stub->script("GET", QStringLiteral("/list?mode=exact"), { named("exact") });
        // The second group of conditions applies to members of the JSON body. /provision has no
        // route without conditions, so a body that meets none of them gets 404.
        stub->script("POST", QStringLiteral("/provision"), { named("first") }, { {}, { { "node", "N1" } } });
        stub->script("POST", QStringLiteral("/provision"), { named("second") },
                     { {}, { { "node", "N2" }, { "port", 443 } } });
        // Scripted again: the route is replaced, not added.
        stub->script("POST", QStringLiteral("/provision"), { named("second again") },
                     { {}, { { "node", "N2" }, { "port", 443 } } });
    }

    void answersTheRouteWhoseConditionsHold_data()
    {
        // QFETCH finds the columns by these names and needs the same types.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no query: the path alone") << QByteArray("GET") << "/list" << QByteArray() << QByteArray("any");
        // The extra device_id has no condition and does not stop the match.
        QTest::newRow("query holds") << QByteArray("GET") << "/list?device_id=d&mode=udp" << QByteArray()
                                     << QByteArray("udp");
        // In script order: the first route whose conditions hold.
        QTest::newRow("both hold, first scripted wins") << QByteArray("GET") << "/list?country=JP&mode=udp"
                                                        << QByteArray() << QByteArray("udp");
        QTest::newRow("query value differs") << QByteArray("GET") << "/list?mode=tcp" << QByteArray()
                                             << QByteArray("any");
        QTest::newRow("exact target before conditions") << QByteArray("GET") << "/list?mode=exact" << QByteArray()
                                                        << QByteArray("exact");
        QTest::newRow("body member holds") << QByteArray("POST") << "/provision"
                                           << QByteArray(R"({"node":"N1","protocol":"openvpn"})")
                                           << QByteArray("first");
        // The members come in another order than scripted. Had the second script() call added a
        // route, the earlier "second" would win here.
        QTest::newRow("every body member holds, replaced answer")
            << QByteArray("POST") << "/provision" << QByteArray(R"({"port":443,"node":"N2"})")
            << QByteArray("second again");
        // The string "443" is not the number 443, so the port condition fails although the node
        // matches.
        QTest::newRow("a member's type differs") << QByteArray("POST") << "/provision"
                                                 << QByteArray(R"({"node":"N2","port":"443"})") << QByteArray("404");
        QTest::newRow("body is no object") << QByteArray("POST") << "/provision" << QByteArray(R"(["N1"])")
                                           << QByteArray("404");
        // The text holds the right name and value, but as a form, which does not parse as JSON.
        QTest::newRow("body is no JSON") << QByteArray("POST") << "/provision" << QByteArray("node=N1")
                                         << QByteArray("404");
        QTest::newRow("nested member is not at the top") << QByteArray("POST") << "/provision"
                                                         << QByteArray(R"({"route":{"node":"N1"}})")
                                                         << QByteArray("404");
    }
    void answersTheRouteWhoseConditionsHold()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        QCOMPARE(ask(method, target, body), answer);
    }
};

// Gives the test a QCoreApplication, which the network classes and event loop need, without a
// display.
QTEST_GUILESS_MAIN(TestStubHttpsServer)
#include "tst_stubhttpsserver.moc"
