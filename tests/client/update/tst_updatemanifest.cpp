/*
 * Checks the update client's pure rules, without a network: which installer addresses are allowed,
 * how long a download may take, what a version looks like, when a manifest is accepted and how a
 * request is configured. Most tests are table-driven: a function ending in _data fills the rows,
 * and Qt Test runs its partner once for each row. The tests share no state, so their order does
 * not matter. Many rows differ from an accepted case in a single detail, so that a failure points
 * to the rule concerned.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "client/update/updatemanifest.h"
#include "client/update/updaterequest.h"

using namespace corvel;

// The slots are found by name: X_data supplies the rows for X, so renaming one of a pair means
// renaming the other.
class TestUpdateManifest : public QObject
{
    Q_OBJECT

private slots:
    void upgraderAddressOfTheProduct_data();
    void upgraderAddressOfTheProduct();
    void upgraderAddressOnAnAllowedPort();
    void downloadDeadline_data();
    void downloadDeadline();
    void versionsHaveFourPlainParts_data();
    void versionsHaveFourPlainParts();
    void wholeTextChecksEndAtTheEnd_data();
    void wholeTextChecksEndAtTheEnd();
    void requestFollowsNothingAndCachesNothing();
};

void TestUpdateManifest::upgraderAddressOfTheProduct_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    // The host comes from the same macro throughout, so the rows follow it when it changes.
    const QString host = QStringLiteral(KY_UPDATE_HOST);
    const QString base = "https://" + host + "/downloads/";
    QTest::newRow("the usual form") << base + "KY-VPN-Setup-5.0.3.0.exe" << true;
    // The limit counts the name without ".exe": 160 characters pass and 161 do not.
    QTest::newRow("name of 160") << base + QString(160, u'a') + ".exe" << true;
    QTest::newRow("name of 161") << base + QString(161, u'a') + ".exe" << false;
    QTest::newRow("explicit port") << "https://" + host + ":8443/downloads/setup.exe" << false;
    // 443 is the default for https, yet writing it out is refused. QUrl::port() tells the two
    // forms apart, returning 443 here and its default value when no port is written.
    QTest::newRow("explicit 443") << "https://" + host + ":443/downloads/setup.exe" << false;
    QTest::newRow("query") << base + "setup.exe?x=1" << false;
    // A bare question mark is still a query to QUrl, although the query's text is empty.
    QTest::newRow("empty query") << base + "setup.exe?" << false;
    QTest::newRow("fragment") << base + "setup.exe#top" << false;
    QTest::newRow("user") << "https://user@" + host + "/downloads/setup.exe" << false;
    QTest::newRow("user and password") << "https://user:pw@" + host + "/downloads/setup.exe" << false;
    // Resolved, this path would lead back into /downloads/, but it is refused all the same, as is
    // the escaped spelling in the next row.
    QTest::newRow("dot dot") << base + "../downloads/setup.exe" << false;
    QTest::newRow("dot dot encoded") << base + "%2e%2e/downloads/setup.exe" << false;
    // Two dots in a row are refused even inside a file name, where they do not step up a
    // directory.
    QTest::newRow("dots in the name") << base + "setup..exe" << false;
    QTest::newRow("backslash") << base + "a\\setup.exe" << false;
    QTest::newRow("backslash encoded") << base + "a%5Csetup.exe" << false;
    QTest::newRow("other host") << QStringLiteral("https://mirror.example/downloads/setup.exe") << false;
    // This address begins with the right host but belongs to another domain, so the host must be
    // compared whole, not as a prefix.
    QTest::newRow("host suffix") << "https://" + host + ".evil.example/downloads/setup.exe" << false;
    QTest::newRow("http") << "http://" + host + "/downloads/setup.exe" << false;
    QTest::newRow("outside downloads") << "https://" + host + "/files/setup.exe" << false;
    // The file must lie directly in /downloads/; a subdirectory is refused.
    QTest::newRow("below downloads") << base + "old/setup.exe" << false;
    QTest::newRow("not exe") << base + "setup.msi" << false;
    QTest::newRow("name starts with a dot") << base + ".setup.exe" << false;
    QTest::newRow("one letter name") << base + "a.exe" << false;
}

void TestUpdateManifest::upgraderAddressOfTheProduct()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // StrictMode makes QUrl reject malformed text instead of repairing it, so the rule judges the
    // address as it was written.
    QCOMPARE(isAllowedUpgraderUrl(QUrl(address, QUrl::StrictMode), UpdateSources::product()), allowed);
}

// When the sources name a port, the address must carry exactly that one. With 4433 allowed, an
// address without a port and one with 4434 both fail.
void TestUpdateManifest::upgraderAddressOnAnAllowedPort()
{
    const UpdateSources sources { QUrl(QStringLiteral("https://127.0.0.1:4433/m.json")), QStringLiteral("127.0.0.1"),
                                  4433, {} };
    QVERIFY(isAllowedUpgraderUrl(QUrl(QStringLiteral("https://127.0.0.1:4433/downloads/setup.exe")), sources));
    QVERIFY(!isAllowedUpgraderUrl(QUrl(QStringLiteral("https://127.0.0.1/downloads/setup.exe")), sources));
    QVERIFY(!isAllowedUpgraderUrl(QUrl(QStringLiteral("https://127.0.0.1:4434/downloads/setup.exe")), sources));
}

void TestUpdateManifest::downloadDeadline_data()
{
    // The rows fit 120 s plus the time to load the file at 65536 bytes per second, held between
    // 600 s and 3600 s.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("deadlineMs");
    // 1048576 bytes take 16 s, which gives 136 s with the fixed part, so the lower bound of 600 s
    // applies.
    QTest::newRow("smallest installer") << qint64(1048576) << 600000;
    // 262144000 bytes take 4000 s, or 4120 s with the fixed part, so the upper bound of 3600 s
    // applies.
    QTest::newRow("largest installer") << qint64(262144000) << 3600000;
    // Between the bounds: 104857600 / 65536 = 1600 s, plus 120 s is 1720 s.
    QTest::newRow("100 MiB") << qint64(104857600) << 1720000;
    // The first 65536000 bytes take 1000 s. The one byte more is a fraction of a millisecond and
    // must count as a whole one, hence 1120001.
    QTest::newRow("rounded up") << qint64(65536LL * 1000 + 1) << 1120001;
    QTest::newRow("beyond the largest") << qint64(262144001) << 3600000;
    // The unbounded time would be about 1.5e13 ms, far beyond a 32-bit int, so the bound has to be
    // applied before the value is narrowed to the return type.
    QTest::newRow("huge") << qint64(1000000000000000LL) << 3600000;
    // A negative size gives the lower bound, not an error or a negative time.
    QTest::newRow("negative") << qint64(-5) << 600000;
}

void TestUpdateManifest::downloadDeadline()
{
    QFETCH(qint64, bytes);
    QFETCH(int, deadlineMs);
    QCOMPARE(updateDownloadDeadlineMs(bytes), deadlineMs);
}

void TestUpdateManifest::versionsHaveFourPlainParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // A part is one to five ASCII digits, without a leading zero unless it is the single digit 0.
    QTest::newRow("plain") << "5.0.2.323" << true;
    QTest::newRow("zeros") << "0.0.0.0" << true;
    QTest::newRow("five digits") << "99999.0.0.1" << true;
    QTest::newRow("leading zero") << "01.0.0.0" << false;
    QTest::newRow("three parts") << "1.0.0" << false;
    QTest::newRow("six digits") << "123456.0.0.0" << false;
    QTest::newRow("sign") << "+1.0.0.0" << false;
    QTest::newRow("space") << "1.0.0.0 " << false;
    // Unicode counts U+0661 as a decimal digit, and QChar::isDigit() accepts it, so the check has
    // to compare with '0' to '9' itself.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("1.0.0.\u0661") << false;
}

void TestUpdateManifest::versionsHaveFourPlainParts()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    UpdateVersion version {};
    QCOMPARE(parseUpdateVersion(text, &version), valid);
    // This row also checks the parsed numbers. 99999 does not fit in 16 bits, so a narrower field
    // would show up here. The extra parentheses keep the commas inside the braces from splitting
    // the macro's arguments.
    if (text == u"99999.0.0.1")
        QCOMPARE(version, (UpdateVersion { 99999, 0, 0, 1 }));
}

// A trailing line break or NUL fails the digest and the version: an
// installer whose digest can never match is never fetched.
void TestUpdateManifest::wholeTextChecksEndAtTheEnd_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("accepted");
    // Two fields with four endings each give eight rows. In a PCRE pattern "$" also matches before
    // a final line feed, which is the kind of slip the "\n" rows catch.
    for (const char *field : { "sha256", "version" }) {
        QTest::addRow("%s as it is", field) << field << "" << true;
        QTest::addRow("%s with a line feed", field) << field << "\n" << false;
        QTest::addRow("%s with CR LF", field) << field << "\r\n" << false;
        // The NUL is built from a QChar because a "\0" literal would be read as a C string and
        // become an empty suffix.
        QTest::addRow("%s with a NUL", field) << field << QString(QChar(u'\0')) << false;
    }
}

void TestUpdateManifest::wholeTextChecksEndAtTheEnd()
{
    QFETCH(QString, field);
    QFETCH(QString, suffix);
    QFETCH(bool, accepted);
    // The host must equal the one in the installer address below, or the manifest would be refused
    // for a reason other than the suffix.
    UpdateSources sources;
    sources.installerHost = QStringLiteral("updates.example");
    // Everything here is valid on its own: from_versions contains the version handed to the
    // parser, and release_id is larger than the number handed over with it. The rows without a
    // suffix prove this, so a refusal in the others comes from the suffix.
    QJsonObject upgrader { { "url", "https://updates.example/downloads/KY-VPN-Setup.exe" },
                           { "sha256", QString(64, u'a') },
                           { "bytes", 2000000 },
                           { "from_versions", QJsonArray { "5.0.2.323" } } };
    QJsonObject latest { { "version", "5.0.3.0" }, { "release_id", 2026120101 } };
    if (field == u"sha256")
        upgrader.insert("sha256", QString(64, u'a') + suffix);
    else
        latest.insert("version", "5.0.3.0" + suffix);
    // insert() stores a copy, so the upgrader goes in after its digest has been changed, and
    // latest goes into the document last.
    latest.insert("upgrader", upgrader);
    const QJsonObject document { { "schema", "ky.windows.update.v1" }, { "channel", "stable" }, { "latest", latest } };
    UpdateManifest manifest;
    QCOMPARE(parseUpdateManifest(document, QStringLiteral("5.0.2.323"), 2026112101, sources, &manifest), accepted);
    UpdateVersion version {};
    // Asks the version parser directly as well, in the digest rows too: only the empty suffix may
    // pass.
    QCOMPARE(parseUpdateVersion("5.0.3.0" + suffix, &version), suffix.isEmpty());
}

// With these attributes a redirect is handed back to the caller instead of being followed, the
// answer comes from the network and not from a cache, and cookies and remembered credentials stay
// out of the exchange.
void TestUpdateManifest::requestFollowsNothingAndCachesNothing()
{
    const QNetworkRequest request = makeUpdateRequest(QUrl(QStringLiteral("https://h.example/x")), 8000);
    QCOMPARE(request.transferTimeout(), 8000);
    QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
             int(QNetworkRequest::ManualRedirectPolicy));
    QCOMPARE(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
             int(QNetworkRequest::AlwaysNetwork));
    QCOMPARE(request.attribute(QNetworkRequest::CookieLoadControlAttribute).toInt(), int(QNetworkRequest::Manual));
    QCOMPARE(request.attribute(QNetworkRequest::CookieSaveControlAttribute).toInt(), int(QNetworkRequest::Manual));
    QCOMPARE(request.attribute(QNetworkRequest::AuthenticationReuseAttribute).toInt(), int(QNetworkRequest::Manual));
    // Asking for "identity" keeps the body uncompressed, and setting this header by hand also
    // turns off Qt's automatic decompression, so the bytes received are the bytes served.
    QCOMPARE(request.rawHeader("Accept-Encoding"), QByteArray("identity"));
    QCOMPARE(request.header(QNetworkRequest::UserAgentHeader).toByteArray(), QByteArray("KY-VPN-Windows-Update/1"));
}

// A QCoreApplication is enough, because nothing here needs a display.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_updatemanifest.moc"
