/*
 * Checks how public information pages get their addresses, which reply addresses count as the same
 * page, how HTML becomes plain text, and how PublicInformationReader reads pages over HTTPS. The
 * KyPublicInformation functions are driven by data rows and need no network. The reader's tests
 * share one stub HTTPS server, started once for the class and emptied before each test or row.
 * They script its answers, run a read to its ready signal, then compare the result and often the
 * requests the stub received. Each of them starts with KY_REQUIRE_SITE(), because the server
 * pointer may be null when setup failed.
 */
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "client/account/publicinformation/publicinformation.h"
#include "client/account/publicinformation/publicinformationreader.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"

using namespace corvel;

namespace {

const QUrl kProductSite(QStringLiteral("https://www.kestrelyard.example/"));

// Text placed in "before" lands in the body but outside main, which is where the note rows need
// it. The title and footer are in every page built here, so an expected text without "t" or "foot"
// also shows that nothing outside main leaks in.
QByteArray page(const QByteArray &main, const QByteArray &before = QByteArray())
{
    return "<!doctype html><html><head><title>t</title></head><body>" + before + "<main class=\"m\">" + main
           + "</main><footer>foot</footer></body></html>";
}

// What the block pattern itself gives.
QString byPattern(const QString &html)
{
    // The back reference lets only the same element name close a block, and the lazy middle stops
    // at the first such closing tag. The word boundary rejects "<scripts>" but accepts
    // "<script-x>", since a hyphen is not a word character. An opening that finds no closing tag
    // gives no match and stays.
    static const QRegularExpression blocks(QStringLiteral("<(script|style|template|noscript)\\b[^>]*>.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    // QString::replace() works in place, hence the copy. What remains after a removal is not
    // searched again: the row "nested openings" leaves "b</template>c".
    return QString(html).replace(blocks, QString());
}

} // namespace

// Ends the calling test, not a helper of it, when the site could not start.
#define KY_REQUIRE_SITE()                                                                                              \
    do {                                                                                                               \
        if (!m_unavailable.isEmpty())                                                                                  \
            KY_FIXTURE_UNAVAILABLE(m_unavailable);                                                                     \
    } while (false)

class PublicInformationTest : public QObject
{
    Q_OBJECT

    TestCertificateAuthority m_authority;
    // Null when the authority could not be created. Declared after m_authority, so it is destroyed
    // first, while the authority it was built with still exists.
    std::unique_ptr<StubHttpsServer> m_site;
    // Empty once the stub listens, otherwise the reason given by the authority or by the server,
    // whichever failed first.
    QString m_unavailable;

    // Dereferences m_site, so call it only after KY_REQUIRE_SITE(). The added slash gives the same
    // form as kProductSite.
    QUrl siteOrigin() const { return QUrl(m_site->origin() + u'/'); }


    static StubAnswer html(const QByteArray &body) { return StubAnswer::withBody(body, "text/html; charset=utf-8"); }

    // Reads a page through a reader of the stub's site; the one signal's
    // ok and text.
    std::pair<bool, QString> readPage(const QString &page, const QString &locale, int timeLimitMs = 15000)
    {
        // Each call has a reader of its own, so nothing a reader holds passes from one call to the
        // next.
        PublicInformationReader reader(siteOrigin());
        reader.setTimeLimitMs(timeLimitMs);
        QSignalSpy ready(&reader, &PublicInformationReader::ready);
        // The failures of this helper carry a text, while a failed read carries an empty one.
        // Tests that check for an empty text can therefore tell a read that ended badly from one
        // that was refused or never signalled.
        if (!reader.read(QStringLiteral("read-1"), page, locale))
            return { false, QStringLiteral("refused") };
        // The 20 seconds exceed the default limit of 15, so the reader's own time limit ends a
        // stuck read first. wait() counts only signals that arrive while it runs, so one emitted
        // inside read() itself would be reported as missing.
        if (!ready.wait(20000))
            return { false, QStringLiteral("no signal") };
        // Keeps the event loop turning a little longer, so that a second signal for the same read
        // would be counted below.
        QTest::qWait(20);
        if (ready.size() != 1 || ready.at(0).at(0).toString() != QLatin1String("read-1"))
            return { false, QStringLiteral("not one signal for its id") };
        return { ready.at(0).at(1).toBool(), ready.at(0).at(2).toString() };
    }

private slots:
    void initTestCase()
    {
        // Both steps return an empty string on success. The server is built only when the
        // authority exists, and the first failure is kept for the tests that need the site.
        m_unavailable = m_authority.create();
        if (m_unavailable.isEmpty()) {
            m_site = std::make_unique<StubHttpsServer>(m_authority);
            m_unavailable = m_site->start();
        }
        // The tests give the reader an origin and a time limit but no certificates, so trust in
        // the stub's authority has to be in place before the first read.
        if (m_unavailable.isEmpty())
            m_authority.trustInDefaultConfiguration();
    }

    void init()
    {
        // Runs before the tests without network too, when m_site may be null. Clearing the
        // requests lets a test rely on the first request and on their number.
        if (m_site) {
            m_site->clearScript();
            m_site->clearRequests();
        }
    }

    // An empty expected column means that no address may be given. English pages sit at the root,
    // and the folder of zh-Hant is lower case while the query keeps the locale as it was passed.
    void pageUrls_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("features en") << "features" << "en" << "/features/?ky_locale=en";
        QTest::newRow("features de") << "features" << "de" << "/de/features/?ky_locale=de";
        QTest::newRow("privacy zh") << "privacy" << "zh" << "/zh/privacy/?ky_locale=zh";
        QTest::newRow("terms zh-Hant") << "terms" << "zh-Hant" << "/zh-hant/terms/?ky_locale=zh-Hant";
        // The refund policy has no German folder: the address falls back to the root page, yet the
        // query still names German.
        QTest::newRow("refund de") << "refund-policy" << "de" << "/refund-policy/?ky_locale=de";
        QTest::newRow("refund zh") << "refund-policy" << "zh" << "/zh/refund-policy/?ky_locale=zh";
        QTest::newRow("refund zh-Hant") << "refund-policy" << "zh-Hant"
                                        << "/zh-hant/refund-policy/?ky_locale=zh-Hant";
        QTest::newRow("refund en") << "refund-policy" << "en" << "/refund-policy/?ky_locale=en";
        QTest::newRow("unknown page") << "download" << "en" << "";
        QTest::newRow("licenses") << "licenses" << "en" << "";
        QTest::newRow("unknown locale") << "privacy" << "sv" << "";
        // Locales are compared with their case, so the folder's spelling "zh-hant" is not a
        // locale.
        QTest::newRow("locale case") << "privacy" << "zh-hant" << "";
    }

    void pageUrls()
    {
        QFETCH(QString, page);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QUrl url = KyPublicInformation::pageUrl(kProductSite, page, locale);
        // An empty QUrl turns into an empty string, so the refused rows compare equal without a
        // separate check.
        QCOMPARE(url.toString(), expected.isEmpty() ? QString() : "https://www.kestrelyard.example" + expected);
    }

    void replyUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same page") << "https://www.kestrelyard.example/de/privacy/" << "privacy" << true;
        // Another language of the same page is accepted, which is what lets the redirect from
        // /de/privacy/ to /fr/privacy/ succeed in readsOverTheSite().
        QTest::newRow("other language") << "https://www.kestrelyard.example/fr/privacy/" << "privacy" << true;
        QTest::newRow("other page") << "https://www.kestrelyard.example/fr/terms/" << "privacy" << false;
        QTest::newRow("english") << "https://www.kestrelyard.example/privacy/" << "privacy" << true;
        // 443 is the default port of https, so naming it leaves the origin the same; 8443 in the
        // next row makes it another one.
        QTest::newRow("port 443") << "https://www.kestrelyard.example:443/privacy/" << "privacy" << true;
        QTest::newRow("port 8443") << "https://www.kestrelyard.example:8443/privacy/" << "privacy" << false;
        QTest::newRow("http") << "http://www.kestrelyard.example/privacy/" << "privacy" << false;
        QTest::newRow("other host") << "https://kestrelyard.example/privacy/" << "privacy" << false;
        QTest::newRow("user info") << "https://a@www.kestrelyard.example/privacy/" << "privacy" << false;
        QTest::newRow("no slash") << "https://www.kestrelyard.example/privacy" << "privacy" << false;
        // English has no folder of its own, so "/en/" is not a known language folder. The German
        // refund row below is refused for the same reason, in line with pageUrls_data().
        QTest::newRow("en folder") << "https://www.kestrelyard.example/en/privacy/" << "privacy" << false;
        QTest::newRow("refund zh") << "https://www.kestrelyard.example/zh/refund-policy/" << "refund-policy" << true;
        QTest::newRow("refund de") << "https://www.kestrelyard.example/de/refund-policy/" << "refund-policy" << false;
        QTest::newRow("query kept") << "https://www.kestrelyard.example/de/privacy/?ky_locale=de" << "privacy" << true;
    }

    void replyUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, page);
        QFETCH(bool, accepted);
        QCOMPARE(KyPublicInformation::isReplyUrl(QUrl(url), kProductSite, page), accepted);
    }

    void malformedReadsAreRefusedWithoutASignal_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("locale");
        QTest::newRow("id of 121") << QString(121, u'a') << "privacy" << "en";
        QTest::newRow("id with a space") << "read 1" << "privacy" << "en";
        QTest::newRow("empty id") << "" << "privacy" << "en";
        QTest::newRow("id with a slash") << "read/1" << "privacy" << "en";
        // In a regular expression "$" also matches before a final line feed, so a check anchored
        // that way would let this id through.
        QTest::newRow("id with a line feed") << "read-1\n" << "privacy" << "en";
        QTest::newRow("id with CR LF") << "read-1\r\n" << "privacy" << "en";
        // The NUL is appended as a QChar because a plain character literal would end at it and
        // leave the valid id "read-1".
        QTest::newRow("id with a NUL") << QStringLiteral("read-1") + QChar(u'\0') << "privacy" << "en";
        QTest::newRow("unknown page") << "read-1" << "licenses" << "en";
        QTest::newRow("unknown locale") << "read-1" << "privacy" << "xx";
    }

    void malformedReadsAreRefusedWithoutASignal()
    {
        QFETCH(QString, id);
        QFETCH(QString, page);
        QFETCH(QString, locale);
        PublicInformationReader reader(kProductSite);
        QSignalSpy ready(&reader, &PublicInformationReader::ready);
        QVERIFY(!reader.read(id, page, locale));
        // Gives a queued signal the chance to arrive before the count is compared.
        QTest::qWait(10);
        QCOMPARE(ready.size(), 0);
        // The other side of the limit: 120 characters are still an id, while the row with 121 is
        // refused.
        QVERIFY(KyPublicInformation::isRequestId(QString(120, u'a')));
    }

    // There is no expected column, because byPattern() works out the result for each row. A new
    // row needs only its HTML.
    void blocksAsThePatternRemovesThem_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("plain") << "<p>a</p><script>x()</script><p>b</p>";
        QTest::newRow("mixed case and spaces") << "a<SCRIPT type='x'>1</sCrIpT  \n>b<Style>c</style\t>d";
        QTest::newRow("unclosed opening stays") << "a<script>b";
        // The style block never closes, so only the script goes and "<style>ac" remains.
        QTest::newRow("unclosed before closed") << "<style>a<script>b</script>c";
        QTest::newRow("other name does not close") << "<script>a</style>b</script>c";
        QTest::newRow("no word boundary") << "<scripts>a</scripts><script>b</script>";
        QTest::newRow("hyphen is a boundary") << "<script-x>a</script>b";
        // The attribute part runs up to the first ">", which belongs to "</script>". That makes
        // the whole text one opening tag without a closing one, so it stays.
        QTest::newRow("opening without end") << "<script a</script>";
        // The pattern knows nothing of quotes: it removes from the "<style>" inside the attribute
        // to "</style>" and leaves "<p title='y".
        QTest::newRow("opening in an attribute") << "<p title='<style>'>x</style>y";
        QTest::newRow("nested openings") << "<template><template>a</template>b</template>c";
        QTest::newRow("noscript") << "<noscript><img src=x></noscript>z";
        QTest::newRow("closing needs its end") << "<script>a</script b>c</script>d";
        QTest::newRow("only openings") << QString("<script>").repeated(50);
        QTest::newRow("letters that fold") << QStringLiteral("<ſcript>a</script><script>é</ſcript>");
        QTest::newRow("letters that do not fold") << QStringLiteral("<ſcrİpt>a</script><scrıpt>é</script>");
        QTest::newRow("nul bytes") << QString::fromUtf8("a\0<script>\0</script>b", 22);
    }

    void blocksAsThePatternRemovesThem()
    {
        QFETCH(QString, html);
        QCOMPARE(KyPublicInformation::withoutBlocks(html), byPattern(html));
    }

    void aMegabyteOfOpeningsStaysAsItIs()
    {
        // 131072 openings of 8 characters make 1048576. The result is compared with the input and
        // not with byPattern(), since a backtracking pattern may search to the end again from each
        // opening.
        const QString html = QString("<script>").repeated(131072);
        QCOMPARE(KyPublicInformation::withoutBlocks(html), html);
        QCOMPARE(KyPublicInformation::text(html.toUtf8(), "privacy", kProductSite), QString());
    }

    void text_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << "privacy" << "";
        QTest::newRow("no main") << QByteArray("<html><body><p>x</p></body></html>") << "privacy" << "";
        QTest::newRow("main only") << page("<p>Hello</p>") << "privacy" << "Hello";
        QTest::newRow("scripts and styles") << page("<p>A</p><script>steal()</script><style>p{}</style>B")
                                            << "privacy" << "A\nB";
        QTest::newRow("images and inputs") << page("A<img src='https://x.example/i.png'><input value='v'>B")
                                           << "privacy" << "AB";
        QTest::newRow("frames and objects") << page("A<iframe src='x'>B<object data='y'>C<embed src='z'>D")
                                            << "privacy" << "ABCD";
        // The link goes together with its text, and the spaces left on both sides collapse into
        // one. The rows below show that this depends on the page, the site and the exact folder:
        // "/downloads/" stays.
        QTest::newRow("download link on features")
            << page("<p>Get <a href=\"/download/\">the app</a> now</p>") << "features" << "Get now";
        QTest::newRow("support link with query on contact")
            << page("<p>Ask <a class='x' href='/zh-hant/support/?from=c'>us</a>!</p>") << "contact" << "Ask !";
        QTest::newRow("absolute link on the site")
            << page("<p>X<a href=\"https://www.kestrelyard.example/de/download/\">d</a>Y</p>") << "features" << "XY";
        QTest::newRow("other folder kept")
            << page("<p>X<a href=\"/downloads/\">d</a>Y</p>") << "features" << "XdY";
        QTest::newRow("other site kept")
            << page("<p>X<a href=\"https://evil.example/download/\">d</a>Y</p>") << "features" << "XdY";
        QTest::newRow("links kept on privacy")
            << page("<p>X<a href=\"/support/\">s</a>Y</p>") << "privacy" << "XsY";
        QTest::newRow("unclosed tags") << page("<p><b><i>A") << "privacy" << "A";
        // The literal is split because "B" is a hexadecimal digit and would otherwise become part
        // of the escape before it.
        QTest::newRow("invalid utf-8") << page("A\xff\xfe" "B") << "privacy" << QString::fromUtf8("A\xff\xfe" "B");
        QTest::newRow("nul byte") << page(QByteArray("A\0B", 3)) << "privacy" << QString::fromUtf8("A\0B", 3);
        // A note in front of main is put above its text. It may have up to 2000 characters; with
        // 2001, in the next row, it is left out entirely and not cut short.
        QTest::newRow("note of 2000") << page("<p>Body</p>", "<p class=\"a ky-legal-original-note b\">"
                                                                  + QByteArray(2000, 'n') + "</p>")
                                      << "terms" << QString(2000, u'n') + "\nBody";
        QTest::newRow("note of 2001") << page("<p>Body</p>", "<p class='ky-legal-original-note'>"
                                                                  + QByteArray(2001, 'n') + "</p>")
                                      << "terms" << "Body";
        // Character references are decoded after tags are recognised, so "&lt;p&gt;" ends up as
        // visible text. Zero, surrogates and unknown names are no usable characters and stay as
        // written.
        QTest::newRow("references") << page("A&amp;B &lt;p&gt; &#x41;&#66; &#x1F600; &#0; &#xD800; &bogus; & x")
                                    << "privacy" << QStringLiteral("A&B <p> AB \U0001F600 &#0; &#xD800; &bogus; & x");
        QTest::newRow("comment") << page("A<!-- hidden <p>B</p> -->C") << "privacy" << "AC";
        QTest::newRow("unclosed comment hides the rest") << page("A<!-- never closed <p>B</p>") << "privacy" << "A";
        QTest::newRow("line breaks") << page("A<br>B</br>C<BR/>D") << "privacy" << "A\nB\nC\nD";
        QTest::newRow("title and head hidden") << page("A<title>T</title>B<head>H</HEAD>C") << "privacy" << "ABC";
        // The closing div ends a line, so C starts a new one although span itself does not break.
        QTest::newRow("blocks end lines") << page("A<div>B</div><span>C</span><li>D") << "privacy"
                                          << "A\nB\nC\nD";
        QTest::newRow("long tag name") << page("A<averyveryverylongname>B<blockquote>C") << "privacy" << "AB\nC";
        QTest::newRow("declarations") << page("A<!doctype html>B<?xml x?>C") << "privacy" << "ABC";
        // A "<" followed by a space or a digit opens no tag and is kept as text.
        QTest::newRow("less-than as text") << page("A < B <1> C") << "privacy" << "A < B <1> C";
        QTest::newRow("white space collapses") << page("  A \n\t B  <p>  C  </p>  ") << "privacy" << "A B\nC";
        // Unlike withoutBlocks(), which leaves an unclosed opening where it is, text() hides
        // everything after it.
        QTest::newRow("unclosed style hides the rest") << page("A<p>B<style>never closed") << "privacy" << "A\nB";
        QTest::newRow("note class as part of a word")
            << page("<p>Body</p>", "<p class=\"ky-legal-original-notes\">N</p>") << "terms" << "Body";
    }

    void text()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        const QString text = KyPublicInformation::text(body, page, kProductSite);
        // The text separates lines with the Unicode paragraph and line separators. Both become
        // line feeds here, so the rows need not tell them apart.
        QCOMPARE(QString(text).replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n'),
                 expected);
    }

    void readsOverTheSite_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<StubAnswer>>("answers");
        QTest::addColumn<bool>("ok");
        const QByteArray body = page("<p>Welcome</p>");
        // Fills main so that the whole page, wrapper included, is exactly kMaximumBody bytes long.
        // The row after it adds a single byte and must fail.
        const QByteArray exact = page(QByteArray(KyPublicInformation::kMaximumBody - page("").size(), 'x'));
        QTest::newRow("read") << "privacy" << "de" << "/de/privacy/" << QList { html(body) } << true;
        QTest::newRow("1048576 bytes") << "privacy" << "de" << "/de/privacy/" << QList { html(exact) } << true;
        QTest::newRow("1048577 bytes") << "privacy" << "de" << "/de/privacy/" << QList { html(exact + "x") }
                                       << false;
        // The body is a valid page, so only the status can make this read fail.
        QTest::newRow("404") << "privacy" << "de" << "/de/privacy/"
                             << QList { StubAnswer::withBody(body, "text/html", 404) } << false;
        QTest::newRow("text/plain") << "privacy" << "de" << "/de/privacy/"
                                    << QList { StubAnswer::withBody(body, "text/plain") } << false;
        QTest::newRow("upper-case type") << "privacy" << "de" << "/de/privacy/"
                                         << QList { StubAnswer::withBody(body, "TEXT/HTML") } << true;
        QTest::newRow("no main") << "privacy" << "de" << "/de/privacy/" << QList { html("<p>x</p>") } << false;
        QTest::newRow("redirect to another language") << "privacy" << "de" << "/de/privacy/"
                                                      << QList { StubAnswer::redirect("/fr/privacy/") } << true;
        QTest::newRow("redirect to another page") << "privacy" << "de" << "/de/privacy/"
                                                  << QList { StubAnswer::redirect("/fr/terms/") } << false;
    }

    void readsOverTheSite()
    {
        KY_REQUIRE_SITE();
        QFETCH(QString, page);
        QFETCH(QString, locale);
        QFETCH(QString, path);
        QFETCH(QList<StubAnswer>, answers);
        QFETCH(bool, ok);
        m_site->script("GET", path, answers);
        // The local "page" from QFETCH hides the function of the same name, hence the "::".
        const QByteArray body = ::page("<p>Welcome</p>");
        // Both redirect targets are served in every row, so the redirect to the terms fails
        // because of its address and not for lack of a page.
        m_site->script("GET", "/fr/privacy/", { html(body) });
        m_site->script("GET", "/fr/terms/", { html(body) });
        const auto [read, text] = readPage(page, locale);
        QCOMPARE(read, ok);
        QCOMPARE(text.isEmpty(), !ok);
        const QList<StubRequest> requests = m_site->requests();
        QVERIFY(!requests.isEmpty());
        // The fixed target holds for all rows because each asks for the privacy page in German.
        // Only the first request is compared, as a redirect adds more.
        QCOMPARE(requests.first().target, QByteArray("/de/privacy/?ky_locale=de"));
    }

    void redirectsStayOnTheSite_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<bool>("ok");
        QTest::newRow("three") << 3 << false << true;
        QTest::newRow("four") << 4 << false << false;
        QTest::newRow("another origin") << 1 << true << false;
    }

    void redirectsStayOnTheSite()
    {
        KY_REQUIRE_SITE();
        QFETCH(int, hops);
        QFETCH(bool, otherOrigin);
        QFETCH(bool, ok);
        const QString first = QStringLiteral("/de/privacy/");
        QString from = first;
        // With three hops the chain is /de/privacy/, /hop1/, /hop2/, /fr/privacy/. The stops
        // between are no known pages, so only the last address has to pass as the page that was
        // asked for.
        for (int hop = 1; hop <= hops; ++hop) {
            const QString to = hop == hops ? QStringLiteral("/fr/privacy/") : QStringLiteral("/hop%1/").arg(hop);
            // Leads to the stub's own port under the name localhost, so this row needs
            // m_site->origin() to use another host name.
            const QString location = otherOrigin ? QStringLiteral("https://localhost:%1%2").arg(m_site->port()).arg(to)
                                                 : to;
            m_site->script("GET", from, { StubAnswer::redirect(location) });
            from = to;
        }
        m_site->script("GET", "/fr/privacy/", { html(page("<p>Moved</p>")) });
        const auto [read, text] = readPage("privacy", "de");
        QCOMPARE(read, ok);
        if (ok)
            QCOMPARE(text, QString("Moved"));
    }

    void nothingIsFetchedForThePageAndNoCookieKept()
    {
        KY_REQUIRE_SITE();
        const QByteArray origin = m_site->origin().toUtf8();
        // Each reference points at the stub itself, so fetching any of them would show up among
        // its requests.
        StubAnswer answer = html(page("<p>A</p><img src='" + origin + "/i.png'><link rel=stylesheet href='" + origin
                                      + "/s.css'><p style=\"background:url(" + origin + "/b.png)\">B</p>"
                                      + "<table background='" + origin + "/t.png'><tr><td>C</td></tr></table>"));
        answer.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=s1; Path=/; Secure"));
        m_site->script("GET", "/features/", { answer });
        QCOMPARE(readPage("features", "en").first, true);
        // The second read would send the cookie back if the first had kept it.
        QCOMPARE(readPage("features", "en").first, true);
        const QList<StubRequest> requests = m_site->requests();
        QCOMPARE(requests.size(), 2);
        for (const StubRequest &request : requests) {
            QCOMPARE(request.path(), QByteArray("/features/"));
            QByteArray cookie, agent, accept;
            for (const auto &[name, value] : request.headers) {
                if (name.compare("cookie", Qt::CaseInsensitive) == 0)
                    cookie = value;
                if (name.compare("user-agent", Qt::CaseInsensitive) == 0)
                    agent = value;
                if (name.compare("accept", Qt::CaseInsensitive) == 0)
                    accept = value;
            }
            // A header that was not sent leaves its variable empty, which is what the cookie must
            // be. The agent and accept values fail when missing, and the agent is compared with
            // its version, so it changes along with the reader's.
            QCOMPARE(cookie, QByteArray());
            QCOMPARE(agent, QByteArray("KYVPN-PublicInfo/5.0.2.53"));
            QCOMPARE(accept, QByteArray("text/html"));
        }
    }

    void theTimeLimitEndsARead()
    {
        KY_REQUIRE_SITE();
        StubAnswer hang;
        hang.ending = StubAnswer::Ending::Hang;
        m_site->script("GET", "/privacy/", { hang });
        const auto [read, text] = readPage("privacy", "en", 300);
        QVERIFY(!read);
        // An empty text shows that the reader signalled the failure itself; had no signal come,
        // readPage() would have returned "no signal".
        QVERIFY(text.isEmpty());
    }

    void everyReadEndsInOneSignal()
    {
        KY_REQUIRE_SITE();
        StubAnswer hang;
        hang.ending = StubAnswer::Ending::Hang;
        m_site->script("GET", "/terms/", { hang });
        m_site->script("GET", "/privacy/", { html(page("<p>P</p>")) });
        PublicInformationReader reader(siteOrigin());
        QSignalSpy ready(&reader, &PublicInformationReader::ready);
        QVERIFY(reader.read("first", "terms", "en"));
        QVERIFY(reader.read("second", "privacy", "en"));
        QVERIFY(reader.read("third", "terms", "en"));
        // The event loop has not run since the reads began, so even the page that would be
        // answered is still pending and ends as failed. The second cancel() must add no signals.
        reader.cancel();
        reader.cancel();
        QTRY_COMPARE(ready.size(), 3);
        QTest::qWait(50);
        QCOMPARE(ready.size(), 3);
        QStringList ids;
        for (const QList<QVariant> &signal : ready) {
            ids.append(signal.at(0).toString());
            QVERIFY(!signal.at(1).toBool());
        }
        // The order in which cancelled reads report is not fixed, so only the set of ids is
        // compared.
        ids.sort();
        QCOMPARE(ids, QStringList({ "first", "second", "third" }));
    }
};

// Supplies the application object whose event loop the waits above depend on. The moc output has
// to follow because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(PublicInformationTest)
#include "tst_publicinformation.moc"
