/*
 * Runs the backend transport against an HTTPS stub server on this machine and checks what comes
 * back for complete, lost, refused and aborted calls. send() returns an exchange id, or 0 when it
 * refuses the call, and the result arrives later through the answered signal, which answerOf()
 * matches by that id. Trust in the stub's certificate authority is state of the whole process, so
 * a guard object sets it before a transport is made and puts the product origins back afterwards.
 * One authority and one stub serve all the tests, each of which scripts the answers for its own
 * paths.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/account/origins/backendorigins.h"
#include "client/account/origins/backendtransport.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

using corvel::BackendOrigins;
using corvel::BackendTransport;

namespace {

// Limits each single wait, in milliseconds. It is generous because it is only used up when
// something fails.
constexpr int kWaitMs = 30000;

struct Answer
{
    // Stays -1 when no answer came in time, which keeps that apart from 0, the transport's own
    // report of a lost call.
    int status = -1;
    QString body;
    QString date;
};

// Waits for the exchange's answer; status -1 when none came.
Answer answerOf(BackendTransport &transport, int id)
{
    // The spy starts only now, after send(). Callers must not run the event loop between the two,
    // or the answer could pass unseen.
    QSignalSpy answered(&transport, &BackendTransport::answered);
    // Looks through the answers already recorded before waiting for another. If one wait brings
    // two, both are examined, at i = 0 and i = 1, before the next wait. Answers to other ids are
    // skipped, and a wait that times out ends the loop.
    for (int i = 0; i < answered.size() || answered.wait(kWaitMs); ++i) {
        const QList<QVariant> arguments = answered.at(i);
        if (arguments.at(0).toInt() == id)
            return { arguments.at(1).toInt(), arguments.at(2).toString(), arguments.at(3).toString() };
    }
    return {};
}

// The stub's authority trusted by the transports made while it lives, the
// way a test run of the client trusts it.
class TrustedForRun
{
public:
    explicit TrustedForRun(const TestCertificateAuthority &authority)
    {
        // Only the authorities differ from the product values; the origins themselves stay as they
        // are.
        BackendOrigins origins = BackendOrigins::product();
        origins.testAuthorities = authority.certificates();
        BackendOrigins::replaceForRun(origins);
    }
    // Restoring the product origins matters for the tests that follow: the untrusted row of
    // lostAnswers() needs a process that does not know the stub's authority.
    ~TrustedForRun() { BackendOrigins::replaceForRun(BackendOrigins::product()); }
};

} // namespace

// The window's backend transport against a loopback stub: every status
// arrives with its body, lost and oversized answers are status 0, and the
// peer is checked.
class TestBackendTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString error = m_authority.create(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        // The server is built on the authority's certificates, so create() has to succeed first.
        m_stub = std::make_unique<StubHttpsServer>(m_authority);
        if (const QString error = m_stub->start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        m_stub->setSingleUseConnections(true);
    }

    void cleanupTestCase() { m_stub.reset(); }

    void statuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        // Each of the 13 statuses runs with both methods, which makes 26 rows.
        for (const int status : { 200, 201, 204, 400, 401, 403, 404, 409, 410, 422, 429, 500, 503 }) {
            QTest::addRow("GET %d", status) << status << QByteArray("GET");
            QTest::addRow("POST %d", status) << status << QByteArray("POST");
        }
    }

    // Error statuses are answers, not lost calls: 409 among them.
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        // A 204 answer carries no body in HTTP. The two escaped bytes are one accented letter in
        // UTF-8, so the comparison below also shows that the body is decoded as UTF-8.
        const QByteArray body = status == 204 ? QByteArray() : QByteArray("{\"detail\":\"taken \xc3\xa9\"}");
        StubAnswer answer = StubAnswer::withBody(body, "application/json", status);
        answer.headers.append(std::pair<QByteArray, QByteArray>("Date", "Tue, 15 Dec 2026 03:00:00 GMT"));
        m_stub->script(method, QStringLiteral("/api/x"), { answer });
        TrustedForRun trusted(m_authority);
        BackendTransport transport;
        // Headers are passed as a list of two-element lists, name and then value.
        const int id = transport.send(QString::fromLatin1(method), m_stub->url(QStringLiteral("/api/x")).toString(),
                                      { QVariantList { "Content-Type", "application/json" },
                                        QVariantList { "Authorization", "Bearer t1" } },
                                      method == "POST" ? QStringLiteral("{\"a\":1}") : QString());
        // A positive id means the call was accepted; it says nothing yet about the answer.
        QVERIFY(id > 0);
        const Answer got = answerOf(transport, id);
        QCOMPARE(got.status, status);
        QCOMPARE(got.body, QString::fromUtf8(body));
        QCOMPARE(got.date, QStringLiteral("Tue, 15 Dec 2026 03:00:00 GMT"));
        // The exchange is released once it has answered, so nothing stays open.
        QCOMPARE(transport.openCount(), 0);
        // The stub records requests across all rows, so the latest one belongs to this row.
        const StubRequest request = m_stub->requests().constLast();
        QCOMPARE(request.method, method);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer t1"));
        QCOMPARE(request.body, method == "POST" ? QByteArray("{\"a\":1}") : QByteArray());
    }

    void lostAnswers_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("closed before the answer") << "close";
        QTest::newRow("cut off inside the body") << "short";
        QTest::newRow("past the size bound") << "large";
        QTest::newRow("untrusted peer") << "untrusted";
    }

    // What did not arrive whole, or from a peer that is not trusted, is a
    // lost call: status 0 and no body.
    void lostAnswers()
    {
        QFETCH(QString, ending);
        // The stub scripts a real status, 409, so the expected 0 can only come from the transport.
        // A status alone, without the whole body, must not be passed on.
        StubAnswer answer = StubAnswer::withBody("{\"a\":1}", "application/json", 409);
        if (ending == QLatin1String("close")) {
            answer.ending = StubAnswer::Ending::Close;
        } else if (ending == QLatin1String("short")) {
            // The stub announces 100 bytes but the body has 7, so the connection ends before the
            // answer is complete.
            answer.declaredLength = 100;
            answer.extraBytes.clear();
        } else if (ending == QLatin1String("large")) {
            answer.body.clear();
            // One byte over the bound is the smallest answer that must be given up. The status is
            // 200, so size is the only reason to refuse it.
            answer.generatedBytes = BackendTransport::kMaximumAnswerBytes + 1;
            answer.status = 200;
        }
        m_stub->script("GET", QStringLiteral("/api/lost"), { answer });
        // Left empty for the untrusted row, where the certificate check then has to fail. Declared
        // before the transport, so the trust outlasts it.
        std::optional<TrustedForRun> trusted;
        if (ending != QLatin1String("untrusted"))
            trusted.emplace(m_authority);
        BackendTransport transport;
        const int id = transport.send(QStringLiteral("GET"), m_stub->url(QStringLiteral("/api/lost")).toString(), {},
                                      QString());
        const Answer got = answerOf(transport, id);
        QCOMPARE(got.status, 0);
        QCOMPARE(got.body, QString());
        QCOMPARE(transport.openCount(), 0);
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("header");
        const QString me = QStringLiteral("https://127.0.0.1:1/api/me");
        QTest::newRow("plain http") << "GET" << "http://127.0.0.1:1/api/me" << QString();
        QTest::newRow("no host") << "GET" << "https:///api/me" << QString();
        // This is the text JavaScript produces when an object is joined into a string; "undefined"
        // in the next row arises the same way from a missing value.
        QTest::newRow("not a URL") << "GET" << "https://127.0.0.1:[object Object]" << QString();
        QTest::newRow("unknown method") << "undefined" << me << QString();
        // HTTP methods are case-sensitive, so "get" is refused and not corrected.
        QTest::newRow("method in lower case") << "get" << me << QString();
        // Sent as it stands, the line break would end this header and begin another one in the
        // request.
        QTest::newRow("line break in a header") << "GET" << me << "Bearer t1\r\nX-Injected: 1";
        QTest::newRow("NUL in a header") << "GET" << me << QStringLiteral("Bearer t1") + QChar(0);
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(QString, header);
        BackendTransport transport;
        QSignalSpy answered(&transport, &BackendTransport::answered);
        // An empty column means no headers at all, so those rows fail on the method or the URL
        // alone.
        const QVariantList headers = header.isEmpty() ? QVariantList()
                                                      : QVariantList { QVariantList { "Authorization", header } };
        QCOMPARE(transport.send(method, url, headers, QString()), 0);
        QCOMPARE(transport.openCount(), 0);
        // A refused call must not answer later either, so the event loop runs for 100 ms and the
        // wait is expected to time out.
        QVERIFY(!answered.wait(100));
    }

    // An aborted exchange never answers and holds nothing.
    void abortedExchange()
    {
        StubAnswer held;
        // The stub takes the request but holds back the answer, so the exchange stays open until
        // it is aborted.
        held.ending = StubAnswer::Ending::Hang;
        m_stub->script("GET", QStringLiteral("/api/held"), { held });
        StubAnswer quick = StubAnswer::withBody("{}", "application/json");
        m_stub->script("GET", QStringLiteral("/api/quick"), { quick });
        TrustedForRun trusted(m_authority);
        BackendTransport transport;
        QSignalSpy answered(&transport, &BackendTransport::answered);
        const int aborted = transport.send(QStringLiteral("GET"), m_stub->url(QStringLiteral("/api/held")).toString(),
                                           {}, QString());
        // Waits until the request has reached the stub, so that abort() meets an exchange in
        // progress. abortBeforeConnecting() covers the earlier moment.
        QTRY_VERIFY_WITH_TIMEOUT(m_stub->requestCount("GET", QStringLiteral("/api/held")) == 1, kWaitMs);
        QVERIFY(transport.isOpen(aborted));
        transport.abort(aborted);
        // Aborting the same id again must do nothing.
        transport.abort(aborted);
        QVERIFY(!transport.isOpen(aborted));
        // A later call answers; the aborted one still does not.
        const int later = transport.send(QStringLiteral("GET"), m_stub->url(QStringLiteral("/api/quick")).toString(),
                                         {}, QString());
        QCOMPARE(answerOf(transport, later).status, 200);
        // This spy has listened since before the first send(), so it would also hold an answer
        // that came while waiting for the later call.
        for (const QList<QVariant> &arguments : std::as_const(answered))
            QVERIFY(arguments.at(0).toInt() != aborted);
        QCOMPARE(transport.openCount(), 0);
        // Removes the held answer so that it cannot affect later tests.
        m_stub->clearScript();
    }

    // Calls given up at once, before a connection to the host exists, leave
    // the calls made with them to go on.
    void abortBeforeConnecting()
    {
        StubAnswer slow = StubAnswer::withBody("{}", "application/json");
        slow.delayMs = 200;
        m_stub->script("GET", QStringLiteral("/api/first"), { slow });
        m_stub->script("GET", QStringLiteral("/api/second"), { StubAnswer::withBody("[]", "application/json") });
        TrustedForRun trusted(m_authority);
        BackendTransport transport;
        const int first = transport.send(QStringLiteral("GET"), m_stub->url(QStringLiteral("/api/first")).toString(),
                                         {}, QString());
        const int second = transport.send(QStringLiteral("GET"),
                                          m_stub->url(QStringLiteral("/api/second")).toString(), {}, QString());
        // The event loop has not run since the two send() calls, so no connection is up yet. The
        // second call must still get its own answer, "[]", which differs from the first one's
        // "{}".
        transport.abort(first);
        const Answer got = answerOf(transport, second);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, QStringLiteral("[]"));
        QCOMPARE(transport.openCount(), 0);
        m_stub->clearScript();
    }

private:
    // Declared before the stub that is built on it, so it is destroyed after it.
    TestCertificateAuthority m_authority;
    std::unique_ptr<StubHttpsServer> m_stub;
};

QTEST_GUILESS_MAIN(TestBackendTransport)
#include "tst_backendtransport.moc"
