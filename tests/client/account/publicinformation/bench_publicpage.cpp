/*
 * Measures two costs of showing a public page: extracting the text from its HTML, and how long the
 * GUI thread is held up while a large page is read over HTTPS. The extraction runs on one ordinary
 * page and on bodies of about a megabyte made by repeating a short piece of markup. The read goes
 * through a local stub server whose authority must be trusted before the reader starts. Times are
 * reported, not compared with a limit, so a slow run does not fail.
 */
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "client/account/publicinformation/publicinformation.h"
#include "client/account/publicinformation/publicinformationreader.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/stallmeter.h"

using namespace corvel;

namespace {

const QUrl kSite(QStringLiteral("https://www.kestrelyard.example/"));

// A body of about a megabyte: `unit` repeated inside main.
QByteArray megabyteOf(const QByteArray &unit)
{
    const QByteArray head = "<html><body><main>";
    const QByteArray tail = "</main></body></html>";
    QByteArray body = head;
    // Stops before a further unit would take the finished body past kMaximumBody, counting the
    // closing tags. The result is therefore never over the bound and less than one unit short of
    // it.
    while (body.size() + unit.size() + tail.size() <= KyPublicInformation::kMaximumBody)
        body += unit;
    return body + tail;
}

QByteArray typicalPage()
{
    // Forty sections inside main, with a style, a script and a note outside it, so the extractor
    // also has parts to pass over.
    QByteArray main;
    for (int i = 0; i < 40; ++i)
        main += "<h2>Section " + QByteArray::number(i) + "</h2><p>Some <b>policy</b> text that explains a rule, "
                "with <a href=\"/support/\">a link</a> and <img src=\"/i.png\"> an image.</p>";
    return "<!doctype html><html><head><style>p{color:red}</style><script>var x=1;</script></head><body>"
           "<p class=\"ky-legal-original-note\">Original English text prevails.</p><main>"
           + main + "</main></body></html>";
}

} // namespace

// Extracting the text of a page, and how long the window's thread stalls
// while a megabyte read completes (goals: 100 ms and 16 ms).
class PublicPageBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void extraction_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("typical page") << typicalPage();
        // Tags that never close are the hard case: searching to the end of the body for each
        // opening would make the time grow with the square of the size.
        QTest::newRow("1 MiB unclosed script openings") << megabyteOf("<script>");
        QTest::newRow("1 MiB unclosed main openings") << megabyteOf("<main>");
        QTest::newRow("1 MiB deep nesting") << megabyteOf("<div><span>");
        QTest::newRow("1 MiB of links") << megabyteOf(QByteArray("<a href=\"/download/\">get</a> ").repeated(10));
        QTest::newRow("1 MiB of openings without end") << megabyteOf("<img <a <p <script ");
    }

    void extraction()
    {
        QFETCH(QByteArray, body);
        QString text;
        // Qt Test may run this block many times to get a steady figure, so it holds nothing but
        // the call being measured.
        QBENCHMARK {
            text = KyPublicInformation::text(body, QStringLiteral("features"), kSite);
        }
        Q_UNUSED(text);
    }

    void guiThreadStallDuringAMegabyteRead()
    {
        TestCertificateAuthority authority;
        QString unavailable = authority.create();
        std::unique_ptr<StubHttpsServer> site;
        if (unavailable.isEmpty()) {
            site = std::make_unique<StubHttpsServer>(authority);
            unavailable = site->start();
        }
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        // Has to come before the read, or the stub's certificate is refused.
        authority.trustInDefaultConfiguration();
        site->script("GET", "/features/", { StubAnswer::withBody(megabyteOf("<div><p>text <b>bold</b></p></div>"),
                                                                 "text/html") });
        PublicInformationReader reader(QUrl(site->origin() + u'/'));
        QSignalSpy ready(&reader, &PublicInformationReader::ready);
        StallMeter meter;
        // Started before read(), so that the cost of sending the request counts as well.
        meter.start();
        QVERIFY(reader.read(QStringLiteral("bench"), QStringLiteral("features"), QStringLiteral("en")));
        QVERIFY(ready.wait(30000));
        meter.stop();
        // A failed read could finish quickly and give a flattering figure, so success is checked
        // before the figures are printed.
        QVERIFY(ready.at(0).at(1).toBool());
        qInfo("FIGURE: bench_publicpage longest GUI-thread stall during a 1 MiB read: %.1f ms; longest busy %.1f ms",
              meter.longestMs(), meter.longestBusyMs());
    }
};

QTEST_MAIN(PublicPageBenchmark)
#include "bench_publicpage.moc"
