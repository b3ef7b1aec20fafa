/*
 * Calls the diagnostic methods of ConnectionUiController directly and compares their answers with
 * something independent: the sha256sum and date tools, tables of expected values, or the JSON
 * files found on disk. Before a case runs, init() empties the data folder and builds a new
 * controller over a clock that reads m_now, so at() decides what time a timing mark sees. Timing
 * records are written through the event queue and have to be fetched with writtenTiming(), while
 * failure records and node records are read straight after the call. Since the folder starts
 * empty, a missing file proves that the case itself wrote nothing.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

#include "client/connection/connectioncontroller.h"
#include "client/servers/controllers/serverscontroller.h"
#include "client/ui/controllers/connectionfailurerecord.h"
#include "client/ui/controllers/connectionuicontroller.h"
#include "client/ui/controllers/ninenoderecorder.h"
#include "client/ui/controllers/uitimingrecord.h"
#include "settingsfixture.h"
#include "support/strictudpprofile.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

constexpr qint64 kMs = 1000000; // nanoseconds

// A missing file and bytes that are no JSON object both give an empty object, which is why callers
// can take isEmpty() as "no record was written".
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Returns the raw bytes, so that two readings can be compared for an untouched file; a file that
// cannot be opened reads as empty.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a Debian tool with its input and environment; its trimmed output.
QString runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                const QString &zone = {})
{
    ky::test::TestProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The zone goes into the child's environment only. With an empty zone the tool inherits
    // whatever TZ the test process has at that moment.
    if (!zone.isEmpty())
        environment.insert("TZ", zone);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A tool that cannot be started gives empty text. Callers check the length of the answer (64
    // or 6) first, which tells a missing tool from a wrong result.
    if (!process.waitForStarted())
        return QString();
    process.write(input);
    // sha256sum reads its standard input up to the end, so without closing the channel it would go
    // on waiting and print nothing.
    process.closeWriteChannel();
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString sixtyFourHexDigits()
{
    return QStringLiteral("^[0-9a-f]{64}$");
}

} // namespace

// The window's native diagnostics: request ids, digests, local times, UDP
// profile checks, the timing of the checkout action and the record of the
// last failed connection, written in the test's own data folder.
class TestWindowDiagnostics : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // These four are declared in the order they depend on each other: the later ones are built
    // with raw pointers into the earlier ones, and destruction in reverse order keeps those
    // pointers valid.
    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<ConnectionController> m_connection;
    std::unique_ptr<ServersController> m_servers;
    std::unique_ptr<ConnectionUiController> m_ui;
    // What the injected clock returns, in nanoseconds. It stands at 0 when a case starts, so for
    // an action begun before the first at() the elapsed time equals the argument of at().
    qint64 m_now = 0;

    QString timingFile() const { return QDir(ConnectionUiController::diagnosticsFolder()).filePath(UiTimingRecord::kFileName); }
    QString failureFile() const
    {
        return QDir(ConnectionUiController::diagnosticsFolder()).filePath(ConnectionFailureRecord::kFileName);
    }
    // The timing record as written once the queued write ran.
    QJsonObject writtenTiming()
    {
        // The mark merely queues the write, so a read straight after it would find the old state.
        // Posted events are delivered first, then qWait(0) gives the event loop one more pass.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        return readObject(timingFile());
    }
    // Sets the clock to an absolute time, not a step: at(1.5) puts 1500000 into m_now, and a
    // following at(2) puts 2000000. The cast cuts off fractions of a nanosecond.
    void at(double ms) { m_now = qint64(ms * kMs); }

private slots:
    void initTestCase()
    {
        // This check has to come first. The path of an invalid QTemporaryDir is empty, and QDir
        // takes an empty path as the working directory, which init() would then remove; a failure
        // here keeps the cases from running.
        QVERIFY(m_data.isValid());
        // On Linux QStandardPaths builds the data location from this variable and the organisation
        // and application names, so all three are set before the first controller exists.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        QCoreApplication::setOrganizationName("Diagnostics Test");
        QCoreApplication::setApplicationName("Window");
    }

    void init()
    {
        // Removes the folder itself along with the files of the previous case. The checks for an
        // empty record or a missing folder rest on this, and a case that writes needs the folder
        // to be made again.
        QDir(m_data.path()).removeRecursively();
        m_fixture = std::make_unique<SettingsFixture>();
        m_connection = std::make_unique<ConnectionController>(&m_fixture->servers, &m_fixture->settings, nullptr);
        m_servers = std::make_unique<ServersController>(&m_fixture->servers, &m_fixture->settings);
        m_ui = std::make_unique<ConnectionUiController>(m_connection.get(), m_servers.get());
        m_now = 0;
        // The lambda captures this and not the value, so a later at() takes effect without setting
        // the clock again.
        m_ui->setUiTimingClock([this] { return m_now; });
    }

    // Takes the objects down in the reverse order of init(), so that no controller outlives an
    // object it was given a pointer to.
    void cleanup()
    {
        m_ui.reset();
        m_servers.reset();
        m_connection.reset();
        m_fixture.reset();
    }

    void requestIdsAreFreshLowerCaseUuids()
    {
        const QString first = m_ui->kyCreateRequestId();
        // Fixes lower case and the grouping 8-4-4-4-12, but leaves the version digit open.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(first).hasMatch());
        QVERIFY(first != m_ui->kyCreateRequestId());
        const double boot = m_ui->kyBootMilliseconds();
        QVERIFY(boot > 0);
        // Two quick readings may be equal, so the second is merely required not to run backwards.
        QVERIFY(m_ui->kyBootMilliseconds() >= boot);
    }

    void digestEqualsSha256sum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("ascii") << "client\nremote 10.1.2.3 1194 udp\n";
        QTest::newRow("multi-byte") << QString::fromUtf8("Grüße, 你好, مرحبا, 🦅");
        // The size counts characters. Each takes three bytes in UTF-8, so 1048576 characters make
        // the digest run over 3145728 bytes.
        QTest::newRow("one MiB") << QString(1 << 20, QChar(u'字'));
    }
    void digestEqualsSha256sum()
    {
        QFETCH(QString, text);
        // sha256sum prints the digest, blanks and the file name "-"; section() keeps what stands
        // before the first blank. The tool is fed UTF-8, so kySha256() has to hash the UTF-8 form
        // of the text as well.
        const QString reference = runTool("sha256sum", {"-"}, text.toUtf8()).section(' ', 0, 0);
        QVERIFY2(reference.size() == 64, "sha256sum could not be run");
        QCOMPARE(m_ui->kySha256(text), reference);
    }

    void localTimeEndsWithTheZonesOffset_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("instant");
        // Shanghai stays at +08:00 all year, while St. John's moves between -03:30 in winter and
        // -02:30 in summer, which covers a negative offset, a half hour and a change of season.
        for (const QString zone : {"Asia/Shanghai", "America/St_Johns", "UTC"}) {
            QTest::addRow("%s, winter", qPrintable(zone)) << zone << "2026-01-15T12:00:00Z";
            // Carries an offset and a fraction of its own: 23:30:05 at +02:00 is 21:30:05 in UTC,
            // which in Shanghai is already 05:30:05 on the next day.
            QTest::addRow("%s, summer", qPrintable(zone)) << zone << "2026-07-15T23:30:05.123456+02:00";
        }
    }
    void localTimeEndsWithTheZonesOffset()
    {
        QFETCH(QString, zone);
        QFETCH(QString, instant);
        const QByteArray previous = qgetenv("TZ");
        qputenv("TZ", zone.toUtf8());
        // The C library takes up a changed TZ for certain when tzset() is called, so the call
        // follows both changes of the variable.
        tzset();
        const QString text = m_ui->kyFormatLocalTime(instant, "en");
        // Done before the first check, because a failing QVERIFY2 leaves the function at once and
        // the case's zone would stay in force for later cases.
        qputenv("TZ", previous);
        tzset();

        // Asks for the offset at this very instant, not today's, so St. John's gives -03:30 for
        // the January row and -02:30 for the July row. The format "%:z" yields six characters.
        const QString offset = runTool("date", {"-d", instant, "+%:z"}, {}, zone);
        QVERIFY2(offset.size() == 6, "date could not be run");
        QVERIFY2(text.endsWith(" UTC" + offset), qPrintable(text + " / " + offset));
        // " UTC" and the offset take 10 characters together, so a longer text shows that a date
        // stands before them.
        QVERIFY(text.size() > 11);
    }

    // Dates and their offset are written in the language's digits, as CLDR
    // has them: Arabic-Indic in Arabic, extended Arabic-Indic in Persian.
    void localTimeInTheLanguagesDigits_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"ar", "fa", "en", "hi"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }
    void localTimeInTheLanguagesDigits()
    {
        QFETCH(QString, language);
        const QByteArray previous = qgetenv("TZ");
        // Kolkata has the same offset all year, so the expected text can be written down here
        // without asking the date tool.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        const QString text = m_ui->kyFormatLocalTime("2026-01-15T12:00:00Z", language);
        qputenv("TZ", previous);
        tzset();

        // The ten digits of a script follow one another from its zero, so adding the value gives
        // the digit: with the Arabic-Indic zero U+0660 a 5 becomes U+0665.
        const char16_t zero = QLocale(language).zeroDigit().at(0).unicode();
        QString offset = "+05:30";
        for (QChar &c : offset) {
            if (c.isDigit())
                c = QChar(char16_t(zero + c.digitValue()));
        }
        QVERIFY2(text.endsWith(" UTC" + offset), qPrintable(text));
        // Covers the date in front of the offset. A Latin 7 between Arabic-Indic digits would lead
        // back to U+0030 instead of U+0660 and fail.
        for (const QChar c : text) {
            if (c.isDigit())
                QVERIFY2(c.unicode() - c.digitValue() == zero, qPrintable(text));
        }
    }

    void localTimeRefusesWhatIsNoInstant_data()
    {
        QTest::addColumn<QString>("instant");
        QTest::newRow("without seconds") << "2026-01-15T12:00Z";
        QTest::newRow("without zone") << "2026-01-15T12:00:00";
        // One digit more than the summer rows of localTimeEndsWithTheZonesOffset(), whose six
        // digits are accepted.
        QTest::newRow("seven fraction digits") << "2026-01-15T12:00:00.1234567Z";
        QTest::newRow("a month 13") << "2026-13-15T12:00:00Z";
        // In a regular expression "$" also matches before a closing line break, so a pattern that
        // relies on it alone would let this row through.
        QTest::newRow("trailing line") << "2026-01-15T12:00:00Z\n";
        QTest::newRow("empty") << "";
        QTest::newRow("one MiB") << QString(1 << 20, u'9');
        // fromUtf8() turns the bad bytes into U+FFFD, so the method is given replacement
        // characters, not raw bytes.
        QTest::newRow("invalid UTF-8") << QString::fromUtf8("2026-01-15T12:00:00\xff\xfe");
    }
    void localTimeRefusesWhatIsNoInstant()
    {
        QFETCH(QString, instant);
        QCOMPARE(m_ui->kyFormatLocalTime(instant, "zh-Hant"), QString());
    }

    void udpProfileChecks_data()
    {
        // The two answers are kept apart: a sound profile that names another server stays valid
        // while matches is false.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("matches");
        const QString profile = udp_profile::strictProfile();
        QTest::newRow("its own server") << profile << "10.1.2.3" << 1194 << true << true;
        QTest::newRow("another port") << profile << "10.1.2.3" << 1195 << true << false;
        QTest::newRow("another address") << profile << "10.1.2.4" << 1194 << true << false;
        // The endpoint is compared as given, without trimming.
        QTest::newRow("address with a blank") << profile << "10.1.2.3 " << 1194 << true << false;
        // Port 0 and port 65536 are the values just outside the usable range of 1 to 65535.
        QTest::newRow("port 0") << profile << "10.1.2.3" << 0 << true << false;
        QTest::newRow("port 65536") << profile << "10.1.2.3" << 65536 << true << false;
        QTest::newRow("no profile") << "" << "10.1.2.3" << 1194 << false << false;
        QTest::newRow("one MiB") << profile + QString(1 << 20, u'#') << "10.1.2.3" << 1194 << false << false;
        QTest::newRow("invalid UTF-8") << profile + QString::fromUtf8("\xff\n") << "10.1.2.3" << 1194 << false << false;
        // A server named by DNS name is looked up when the connection starts.
        const QString named = QString(profile).replace(QStringLiteral("remote 10.1.2.3"), QStringLiteral("remote vpn.example"));
        QTest::newRow("its own server's name") << named << "vpn.example" << 1194 << true << true;
        // Host names are compared without regard to case, as in DNS.
        QTest::newRow("its name in capitals") << named << "VPN.EXAMPLE" << 1194 << true << true;
        QTest::newRow("another name") << named << "vpn2.example" << 1194 << true << false;
        // This is the address that the name replaced in the profile. It no longer matches, since
        // the endpoint has to be what the profile itself names.
        QTest::newRow("an address for a name") << named << "10.1.2.3" << 1194 << true << false;
    }
    void udpProfileChecks()
    {
        QFETCH(QString, text);
        QFETCH(QString, endpoint);
        QFETCH(int, port);
        QFETCH(bool, valid);
        QFETCH(bool, matches);
        QCOMPARE(m_ui->kyOpenVpnUdpProfileValid(text), valid);
        // Called for refused profiles too, where it has to answer false even if endpoint and port
        // are the right ones.
        QCOMPARE(m_ui->kyOpenVpnUdpProfileMatches(text, endpoint, port), matches);
    }

    void badTextGetsDefinedAnswers()
    {
        // A start byte without its continuation, stray continuation bytes and an encoded
        // surrogate; fromUtf8() puts U+FFFD in place of them.
        const QString invalid = QString::fromUtf8("\xc3\x28\xa0\xa1\xed\xa0\x80");
        QVERIFY(QRegularExpression(sixtyFourHexDigits()).match(m_ui->kySha256(invalid)).hasMatch());
        // Half a surrogate pair has no valid UTF-8 form, so there is nothing to compare with
        // sha256sum. The check asks just for a well-formed digest.
        QVERIFY(QRegularExpression(sixtyFourHexDigits()).match(m_ui->kySha256(QString(QChar(0xd800)))).hasMatch());
    }

    void stagesAreMarkedOnceAndWrittenAtTheirEnd()
    {
        const double serial = m_ui->kyUiTimingBegin();
        // Serials count from 1 in a new controller, and init() makes a new one for the case.
        QCOMPARE(serial, 1.0);
        at(1.5);
        m_ui->kyUiTimingMark(serial, 5);
        at(2);
        // A repeated mark does not move the first: the record below still has checkout_requested
        // at 1.5, not 2.
        m_ui->kyUiTimingMark(serial, 5);
        QVERIFY(writtenTiming().isEmpty()); // only the end stages write
        at(3);
        m_ui->kyUiTimingMark(serial, 9);
        QJsonObject record = writtenTiming();
        QCOMPARE(record.value("elapsedMs").toObject(),
                 (QJsonObject{{"checkout_requested", 1.5}, {"document_loaded", 3.0}}));
        QCOMPARE(record.value("contract").toString(), QString("ky.ui.timing.v1"));
        QCOMPARE(record.value("action").toString(), QString("vip_open"));
        QCOMPARE(record.value("serial").toDouble(), 1.0);
        QVERIFY(QDateTime::fromString(record.value("startedAtUTC").toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(record.value("websiteNavigationElapsedMs").toObject(), QJsonObject());
        QCOMPARE(record.value("scope").toString(), QString("native_document_load_only"));
        QCOMPARE(record.value("websiteTimingScope").toString(), QString("website_navigation_relative_only"));
        QCOMPARE(record.value("fullPageUsabilityVerified"), QJsonValue(false));
        QCOMPARE(record.value("entitlementOrPaymentGranted"), QJsonValue(false));

        at(4);
        // "closed" may follow document_loaded, and it writes the record again with the new entry.
        m_ui->kyUiTimingMark(serial, 11);
        QCOMPARE(writtenTiming().value("elapsedMs").toObject().value("closed").toDouble(), 4.0);
        // With the old file gone, a late write would show up as a new file. After "closed",
        // neither the repeated stage 9 nor stage 12, not marked before, may bring it back.
        QFile::remove(timingFile());
        at(5);
        m_ui->kyUiTimingMark(serial, 9);
        m_ui->kyUiTimingMark(serial, 12);
        QVERIFY(writtenTiming().isEmpty());
    }

    void marksThatDoNotBelongAreDropped_data()
    {
        QTest::addColumn<double>("serial"); // the current serial is 2
        QTest::addColumn<int>("stage");
        QTest::addColumn<double>("elapsedMs");
        QTest::addColumn<bool>("taken");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("current") << 2.0 << 9 << 10.0 << true;
        // The window includes its end: 60000 ms is taken, and a microsecond more is dropped.
        QTest::newRow("at the end of the window") << 2.0 << 9 << 60000.0 << true;
        QTest::newRow("after the window") << 2.0 << 9 << 60000.001 << false;
        QTest::newRow("serial 0") << 0.0 << 9 << 10.0 << false;
        // The serial is a double and can hold what no counter yields. Rounding would turn 1.5 into
        // the current serial 2, so such values have to be refused, not converted.
        QTest::newRow("serial 1.5") << 1.5 << 9 << 10.0 << false;
        QTest::newRow("serial NaN") << nan << 9 << 10.0 << false;
        QTest::newRow("serial infinite") << std::numeric_limits<double>::infinity() << 9 << 10.0 << false;
        QTest::newRow("former serial") << 1.0 << 9 << 10.0 << false;
        // Above 2^53 a double no longer holds every whole number; 2^53 + 2 is the next one it can.
        QTest::newRow("serial 2^53 + 2") << 9007199254740994.0 << 9 << 10.0 << false;
        QTest::newRow("stage 0") << 2.0 << 0 << 10.0 << false;
        QTest::newRow("stage 14") << 2.0 << 14 << 10.0 << false;
    }
    void marksThatDoNotBelongAreDropped()
    {
        QFETCH(double, serial);
        QFETCH(int, stage);
        QFETCH(double, elapsedMs);
        QFETCH(bool, taken);
        m_ui->kyUiTimingBegin();
        // The second begin makes serial 1 a former one, so the table can tell a serial that was
        // replaced from one that was never given out.
        QCOMPARE(m_ui->kyUiTimingBegin(), 2.0);
        at(elapsedMs);
        m_ui->kyUiTimingMark(serial, stage);
        // Both actions began at 0, so the recorded time is the argument of at(). A dropped mark
        // leaves no file, which reads as an empty object.
        QCOMPARE(writtenTiming().value("elapsedMs").toObject(),
                 (taken ? QJsonObject{{"document_loaded", elapsedMs}} : QJsonObject()));
    }

    void aNewActionSuppressesTheQueuedWrite()
    {
        const double first = m_ui->kyUiTimingBegin();
        m_ui->kyUiTimingMark(first, 10);
        // The event loop has not run since the mark, so the first action's write is still waiting.
        // It must find that its action is over and write nothing.
        m_ui->kyUiTimingBegin();
        QVERIFY(writtenTiming().isEmpty());
    }

    void websiteTimings_data()
    {
        QTest::addColumn<QJsonObject>("page");
        QTest::addColumn<QJsonObject>("kept"); // after an earlier {"nav_load_end": 7}
        const QJsonObject earlier{{"nav_load_end", 7}};
        // The earlier nav_load_end is gone from the expected result: a page with at least one
        // usable value replaces the former set, it is not merged into it. The limit of 120000 is
        // itself allowed.
        QTest::newRow("known names") << QJsonObject{{"nav_dns_start", 1.25}, {"res_favicon_end", 120000}, {"x", 3}}
                                     << QJsonObject{{"nav_dns_start", 1.25}, {"res_favicon_end", 120000}};
        // A page without a usable value leaves the earlier set alone, here and in the rows below.
        QTest::newRow("only unknown names") << QJsonObject{{"navLoadEnd", 3}, {"", 1}} << earlier;
        QTest::newRow("texts") << QJsonObject{{"nav_dns_start", "1"}, {"catalog_ready", "fast"}} << earlier;
        QTest::newRow("above 120000") << QJsonObject{{"nav_dns_start", 120000.5}} << earlier;
        QTest::newRow("negative") << QJsonObject{{"nav_dns_start", -1}} << earlier;
        QTest::newRow("nested") << QJsonObject{{"nav_dns_start", QJsonObject{{"ms", 1}}}, {"session_ready", QJsonArray{1}}}
                                << earlier;
        QTest::newRow("empty") << QJsonObject() << earlier;
    }
    void websiteTimings()
    {
        QFETCH(QJsonObject, page);
        QFETCH(QJsonObject, kept);
        const double serial = m_ui->kyUiTimingBegin();
        m_ui->onCheckoutWebsiteTiming(serial, {{"nav_load_end", 7}});
        // No stage is marked yet, so the website timings must queue a write of their own.
        QCOMPARE(writtenTiming().value("websiteNavigationElapsedMs").toObject(), QJsonObject({{"nav_load_end", 7}}));

        m_ui->onCheckoutWebsiteTiming(serial, page);
        // Forces another write, so the file shows the state after the second page even if that
        // page was refused.
        m_ui->kyUiTimingMark(serial, 9);

        QCOMPARE(writtenTiming().value("websiteNavigationElapsedMs").toObject(), kept);
    }

    void websiteTimingsOfAnotherActionAreRefused()
    {
        const double serial = m_ui->kyUiTimingBegin();
        m_ui->kyUiTimingMark(serial, 10);
        // Once stage 10 is marked, the action takes no more website timings, even under its own
        // serial; the next call tries a serial that was not handed out.
        m_ui->onCheckoutWebsiteTiming(serial, {{"nav_load_end", 7}});
        m_ui->onCheckoutWebsiteTiming(serial + 1, {{"nav_load_end", 7}});
        QCOMPARE(writtenTiming().value("websiteNavigationElapsedMs").toObject(), QJsonObject());
    }

    // The largest record the window can cause (every website timing with
    // long fractions, every stage but "closed") stays within the 2048 bytes
    // the writer allows; the limit itself is the writer's to keep.
    void theFullestRecordIsStillWritten()
    {
        const double serial = m_ui->kyUiTimingBegin();
        QJsonObject page;
        // The value 110000 / 3 is 36666.66..., a fraction that does not end, so it is written with
        // about as many digits as a double needs. It stays below the limit of 120000.
        for (const char *name : {"module_evaluated", "language_resources_ready", "catalog_requested", "catalog_ready",
                                 "handoff_requested", "handoff_verified", "session_ready", "content_layout_frame",
                                 "nav_dns_start", "nav_connect_start", "nav_tls_start", "nav_connect_end",
                                 "nav_request_start", "nav_response_start", "nav_response_end", "nav_dom_interactive",
                                 "nav_load_end", "res_module_start", "res_module_request", "res_module_first_byte",
                                 "res_module_end", "res_locale_end", "res_preference_end", "res_system_end",
                                 "res_bootstrap_end", "res_extras_end", "res_consistency_end",
                                 "res_favicon_first_byte", "res_favicon_end", "res_module_dns_start",
                                 "res_module_connect_start", "res_module_tls_start", "res_module_connect_end"})
            page.insert(name, 110000.0 / 3);
        m_ui->onCheckoutWebsiteTiming(serial, page);
        // The end stages 9 and 10 come last, when the other marks are already in the record.
        for (int stage : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 9, 10}) {
            // A step of 0.000001 ms is one nanosecond, so the times differ and have long
            // fractions, yet even stage 13, at about 59999.123469, lies inside the window of 60000
            // ms.
            at(59999.123456 + stage * 0.000001);
            m_ui->kyUiTimingMark(serial, stage);
        }
        const QJsonObject record = writtenTiming();
        // The counts matter as much as the size, since a record with entries left out would also
        // fit: 13 stages without "closed" make 12.
        QCOMPARE(record.value("elapsedMs").toObject().size(), 12);
        QCOMPARE(record.value("websiteNavigationElapsedMs").toObject().size(), 33);
        QVERIFY(QFileInfo(timingFile()).size() <= ConnectionUiController::kMaxUiTimingRecordBytes);
    }

    void failureRecord_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariantMap>("durations");
        QTest::addColumn<bool>("accepted");

        // The total is exactly one day, 24 x 3600 x 1000 ms, the largest value taken; a row below
        // adds one millisecond and is refused.
        const QVariantMap good{{"connected", false}, {"connecting", 1200.5}, {"totalMs", 86400000}};
        // Copies the good map and sets a single key, so a refused row differs from the accepted
        // one in that key alone.
        auto with = [&](const QString &key, const QVariant &value) {
            QVariantMap durations = good;
            durations.insert(key, value);
            return durations;
        };
        QTest::newRow("valid") << "connecting" << "TUNNEL_805" << good << true;
        QTest::newRow("no durations") << "idle" << "C" << QVariantMap() << true;
        QTest::newRow("lower-case code") << "connecting" << "tunnel_805" << good << false;
        QTest::newRow("code of 65 characters") << "connecting" << "A" + QString(64, 'B') << good << false;
        QTest::newRow("code with a digit first") << "connecting" << "8TUNNEL" << good << false;
        QTest::newRow("empty code") << "connecting" << "" << good << false;
        QTest::newRow("unknown phase") << "Connecting" << "TUNNEL_805" << good << false;
        // QVariant would readily convert 1 or "true" to a truth value, and true to a number, so
        // these rows demand a check of the stored type.
        QTest::newRow("connected as 1") << "connecting" << "TUNNEL_805" << with("connected", 1) << false;
        QTest::newRow("connected as text") << "connecting" << "TUNNEL_805" << with("connected", "true") << false;
        QTest::newRow("a day and a millisecond") << "connecting" << "TUNNEL_805" << with("totalMs", 86400001) << false;
        QTest::newRow("total as text") << "connecting" << "TUNNEL_805" << with("totalMs", "5") << false;
        QTest::newRow("total as truth") << "connecting" << "TUNNEL_805" << with("totalMs", true) << false;
        QTest::newRow("negative") << "connecting" << "TUNNEL_805" << with("checking", -1) << false;
        // NaN fails every comparison, so a test for "below 0 or above the limit" would let it
        // pass.
        QTest::newRow("not a number") << "connecting" << "TUNNEL_805"
                                      << with("checking", std::numeric_limits<double>::quiet_NaN()) << false;
        QTest::newRow("unknown key") << "connecting" << "TUNNEL_805" << with("elapsed", 5) << false;
        QTest::newRow("nested") << "connecting" << "TUNNEL_805" << with("checking", QVariantMap{{"ms", 5}}) << false;
    }
    void failureRecord()
    {
        QFETCH(QString, phase);
        QFETCH(QString, code);
        QFETCH(QVariantMap, durations);
        QFETCH(bool, accepted);
        // Leaves a valid record first, against which a refused call can be shown to change
        // nothing, byte for byte.
        QVERIFY(m_ui->kyRecordConnectionFailure("stopping", "EARLIER", {{"stopping", 1}}));
        const QByteArray earlier = readBytes(failureFile());

        QCOMPARE(m_ui->kyRecordConnectionFailure(phase, code, durations), accepted);

        if (!accepted) {
            QCOMPARE(readBytes(failureFile()), earlier);
            return;
        }
        const QJsonObject record = readObject(failureFile());
        // keys() comes sorted, so the order in the file does not matter, and comparing the whole
        // list rules out extra entries.
        QCOMPARE(record.keys(), (QStringList{"code", "observedAtUTC", "phase", "timingMs"}));
        QCOMPARE(record.value("phase").toString(), phase);
        QCOMPARE(record.value("code").toString(), code);
        QCOMPARE(record.value("timingMs").toObject(), QJsonObject::fromVariantMap(durations));
        QVERIFY(record.value("observedAtUTC").toString().endsWith('Z'));
    }

    void nineNodeRecorderWorksOnlyWhenEnabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("runId");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("written");
        const QString runId = "0f8fad5b-d9cb-469f-a165-70867728950e";
        // The key "ignored" is left out while the rest is written. An unknown key in
        // kyRecordConnectionFailure() refuses the whole record instead.
        const QVariantMap record{{"state", "done"}, {"node", "SG01"}, {"elapsedMs", 4200}, {"connected", true},
                                 {"ignored", "not copied"}};
        QTest::newRow("product") << false << runId << record << false;
        QTest::newRow("acceptance run") << true << runId << record << true;
        QTest::newRow("upper-case run id") << true << runId.toUpper() << record << false;
        // Character 14 of a UUID is its version digit, here a 4, so this changes nothing but the
        // version.
        QTest::newRow("version 1 run id") << true << QString(runId).replace(14, 1, "1") << record << false;
        QVariantMap badText = record;
        badText.insert("node", "SG01;rm");
        // One bad value refuses the record as a whole; no line with the remaining values is
        // written.
        QTest::newRow("refused text") << true << runId << badText << false;
        QVariantMap badNumber = record;
        badNumber.insert("elapsedMs", 100000001);
        QTest::newRow("refused number") << true << runId << badNumber << false;
        QVariantMap nested = record;
        nested.insert("state", QVariantMap{{"a", 1}});
        QTest::newRow("nested") << true << runId << nested << false;
    }
    void nineNodeRecorderWorksOnlyWhenEnabled()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, runId);
        QFETCH(QVariantMap, record);
        QFETCH(bool, written);
        m_ui->setNineNodeRecorderEnabled(enabled);
        QCOMPARE(m_ui->kyPrivateNineNodeTestAllowed(), enabled);

        QCOMPARE(m_ui->kyPrivateNineNodeRecord(runId, record), written);
        // The second call shows that a record is appended and that a refusal is repeated.
        QCOMPARE(m_ui->kyPrivateNineNodeRecord(runId, record), written);

        const QDir folder(QDir(ConnectionUiController::diagnosticsFolder()).filePath(NineNodeRecorder::kFolderName));
        // A refused record must not even create the folder.
        QCOMPARE(folder.exists(), written);
        if (written) {
            const QList<QByteArray> lines = readBytes(folder.filePath(runId + ".jsonl")).split('\n');
            // Two lines, both ended by a line break, split into three parts, of which the last is
            // empty. Part 1 is the second record, with the run id added.
            QCOMPARE(lines.size(), 3);
            QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object(),
                     (QJsonObject{{"state", "done"}, {"node", "SG01"}, {"elapsedMs", 4200}, {"connected", true},
                                  {"runId", runId}}));
        }
    }
};

QTEST_GUILESS_MAIN(TestWindowDiagnostics)
#include "tst_windowdiagnostics.moc"
