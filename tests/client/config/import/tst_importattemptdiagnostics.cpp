/*
 * Checks the JSON records kept about import attempts and the summary made of an input's shape. An
 * ImportAttemptDiagnostics object opens an attempt for a text and a folder, noteImportStage and
 * noteImportFact add to the innermost open attempt, and close hands over the result. The record is
 * written on another thread, so the helpers wait for the writer before they look at a file. The
 * inputShape rows feed texts to describeInputShape and compare selected keys of its answer.
 */
#include "client/config/import/diagnosticswriter.h"
#include "client/config/import/importattemptdiagnostics.h"
#include "client/config/import/inputshape.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using corvel::ExtractedConfig;

namespace {

// The files are written on the writer's thread.
bool writtenFileExists(const QString &path)
{
    corvel::waitForImportDiagnostics();
    return QFile::exists(path);
}

// A file that cannot be opened and a text that is no JSON object both give an empty object, so the
// caller sees missing values rather than an error.
QJsonObject readJson(const QString &path)
{
    corvel::waitForImportDiagnostics();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Sets nothing but the error code; the config stays empty, which is what resultEmpty reports in
// stagesAndRejects.
ExtractedConfig resultWith(corvel::ErrorCode code)
{
    ExtractedConfig result;
    result.errorCode = code;
    return result;
}

} // namespace

class TestImportAttemptDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void stagesAndRejects();
    void notesOutsideAnAttemptAreIgnored();
    void nestedAttemptsKeepTheirOwnNotes();
    void failureFileOnlyForFailures();
    void missingFolderIsCreated();
    void inputShape_data();
    void inputShape();
};

void TestImportAttemptDiagnostics::stagesAndRejects()
{
    QTemporaryDir dir;
    {
        corvel::ImportAttemptDiagnostics attempt("text", dir.path());
        // The second argument marks a reject. This stage is none, so firstReject is expected to
        // name the next one, although both carry the code 5.
        corvel::noteImportStage("xray_parse", false, 5);
        corvel::noteImportStage("xray_parse_rejected", true, 5);
        // An unknown stage name must leave no trace: its 9 may not replace the 5 expected in
        // nativeJsonParseError.
        corvel::noteImportStage("no_such_stage", true, 9);
        // The last stage noted before close, so it ends up as both stage and lastReject. It brings
        // no parse error of its own, and the earlier 5 has to survive it.
        corvel::noteImportStage("invalid_format", true);
        attempt.close(resultWith(corvel::ErrorCode::ImportInvalidConfigError));
    }
    const QJsonObject record = readJson(dir.filePath(corvel::kImportLastAttemptFile));
    QCOMPARE(record.value("stage").toString(), QString("invalid_format"));
    QCOMPARE(record.value("firstReject").toString(), QString("xray_parse_rejected"));
    QCOMPARE(record.value("lastReject").toString(), QString("invalid_format"));
    QCOMPARE(record.value("nativeJsonParseError").toInt(), 5);
    // The error is recorded as a bare number, so this also pins the value of
    // ImportInvalidConfigError to 900.
    QCOMPARE(record.value("nativeErrorCode").toInt(), 900);
    QCOMPARE(record.value("resultFormat").toInt(), 7);
    QCOMPARE(record.value("resultEmpty").toBool(), true);
}

void TestImportAttemptDiagnostics::notesOutsideAnAttemptAreIgnored()
{
    QTemporaryDir dir;
    // No attempt is open yet, so both notes have nowhere to go and must not show up in the attempt
    // opened next.
    corvel::noteImportStage("begin");
    corvel::noteImportFact("classifiedFormat", 1);
    {
        corvel::ImportAttemptDiagnostics attempt("text", dir.path());
        attempt.close(ExtractedConfig());
        // The object is still in scope, but close has already ended the attempt, so this late fact
        // must be dropped as well.
        corvel::noteImportFact("classifiedFormat", 1);
    }
    QVERIFY(!readJson(dir.filePath(corvel::kImportLastAttemptFile)).contains("classifiedFormat"));
}

void TestImportAttemptDiagnostics::nestedAttemptsKeepTheirOwnNotes()
{
    QTemporaryDir outerDir;
    QTemporaryDir innerDir;
    {
        corvel::ImportAttemptDiagnostics outer("outer", outerDir.path());
        corvel::noteImportFact("classifiedFormat", 7);
        {
            // From here until the inner object goes out of scope, notes belong to the inner
            // attempt: its fact 1 must not overwrite the outer 7.
            corvel::ImportAttemptDiagnostics inner("inner", innerDir.path());
            corvel::noteImportFact("classifiedFormat", 1);
            inner.close(ExtractedConfig());
        }
        // Noted after the inner attempt is gone, so it must reach the outer one again.
        corvel::noteImportStage("decoded");
        outer.close(ExtractedConfig());
    }
    const QJsonObject outer = readJson(outerDir.filePath(corvel::kImportLastAttemptFile));
    const QJsonObject inner = readJson(innerDir.filePath(corvel::kImportLastAttemptFile));
    QCOMPARE(outer.value("classifiedFormat").toInt(), 7);
    QCOMPARE(outer.value("stage").toString(), QString("decoded"));
    QCOMPARE(inner.value("classifiedFormat").toInt(), 1);
    // No stage was noted while the inner attempt was open, so "begin" is the stage an attempt
    // starts with.
    QCOMPARE(inner.value("stage").toString(), QString("begin"));
}

void TestImportAttemptDiagnostics::failureFileOnlyForFailures()
{
    QTemporaryDir dir;
    { corvel::ImportAttemptDiagnostics("ok", dir.path()).close(ExtractedConfig()); }
    // The temporary is closed and destroyed within its own statement, so the record has been
    // handed over by now. The check for no failure file has to come before the second attempt,
    // which uses the same folder and creates one.
    QVERIFY(writtenFileExists(dir.filePath(corvel::kImportLastAttemptFile)));
    QVERIFY(!writtenFileExists(dir.filePath(corvel::kImportLastFailureFile)));
    { corvel::ImportAttemptDiagnostics("bad", dir.path()).close(resultWith(corvel::ErrorCode::ImportInvalidConfigError)); }
    QVERIFY(writtenFileExists(dir.filePath(corvel::kImportLastFailureFile)));
}

void TestImportAttemptDiagnostics::missingFolderIsCreated()
{
    QTemporaryDir dir;
    // Two levels are missing, so creating only the last folder would not be enough.
    const QString folder = dir.filePath("a/b");
    { corvel::ImportAttemptDiagnostics("x", folder).close(ExtractedConfig()); }
    QVERIFY(writtenFileExists(QDir(folder).filePath(corvel::kImportLastAttemptFile)));
}

void TestImportAttemptDiagnostics::inputShape_data()
{
    QTest::addColumn<QString>("text");
    // Lists only the keys a row cares about; keys left out are not compared.
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("not JSON") << "client" << QJsonObject{{"utf8JsonParseError", int(QJsonParseError::IllegalValue)}, {"jsonObject", false},
                                                         {"outboundsCount", 0}, {"vlessCount", 0}};
    // Valid JSON whose root is no object: there is no parse error, and still jsonObject is false.
    QTest::newRow("array") << "[1]" << QJsonObject{{"utf8JsonParseError", 0}, {"jsonObject", false}};
    QTest::newRow("containers") << R"({"containers": [1, 2]})"
                                << QJsonObject{{"containersArray", true}, {"containersCount", 2},
                                               {"inboundsArray", false}, {"outboundsArray", false}};
    // The size of the array and the proxy count are separate facts: the four entries, a bare
    // number and an empty object among them, give outboundsCount 4 but otherProxyCount 3.
    QTest::newRow("xray with other proxies")
        << R"({"inbounds": [], "outbounds": [{"protocol": "vmess"}, 3, {"protocol": "freedom"}, {}]})"
        << QJsonObject{{"inboundsArray", true}, {"outboundsArray", true}, {"outboundsCount", 4}, {"vlessCount", 0},
                       {"otherProxyCount", 3}, {"validUniqueVlessIpv4Peer", false}};
    // With exactly one vless outbound the peer facts appear. Those expected here are booleans and
    // one count; none of them repeats the address or the port.
    QTest::newRow("one vless, canonical public peer")
        << R"({"outbounds": [{"protocol": "vless", "settings": {"vnext": [{"address": "203.0.113.7", "port": 443}]}}]})"
        << QJsonObject{{"vlessCount", 1}, {"validUniqueVlessIpv4Peer", true}, {"peerSettingsObject", true},
                       {"peerVnextArray", true}, {"peerVnextCount", 1}, {"peerEntryObject", true},
                       {"peerAddressString", true}, {"peerAddressEmpty", false}, {"peerAddressIpv4", true},
                       {"peerAddressIpv6", false}, {"peerAddressNull", false}, {"peerAddressLoopback", false},
                       {"peerAddressMulticast", false}, {"peerAddressBroadcast", false},
                       {"peerAddressCanonical", true}, {"peerPortNumber", true}, {"peerPortString", false},
                       {"peerPortIntegralInRange", true}};
    // A host name does not parse as an IP address, so the address counts as null and as neither
    // IPv4 nor canonical. The port "443" is text, and text is never in range, whatever its digits
    // say.
    QTest::newRow("one vless, host name and text port")
        << R"({"outbounds": [{"protocol": "vless", "settings": {"vnext": [{"address": "a.example", "port": "443"}]}}]})"
        << QJsonObject{{"peerAddressNull", true}, {"peerAddressIpv4", false}, {"peerAddressCanonical", false},
                       {"peerPortNumber", false}, {"peerPortString", true}, {"peerPortIntegralInRange", false}};
    // Port 0 is a whole number but lies outside the accepted range.
    QTest::newRow("one vless, IPv6 loopback")
        << R"({"outbounds": [{"protocol": "vless", "settings": {"vnext": [{"address": "::1", "port": 0}]}}]})"
        << QJsonObject{{"peerAddressIpv6", true}, {"peerAddressLoopback", true}, {"peerPortIntegralInRange", false}};
    // With two candidates there is no single peer to describe, so the peer keys are absent rather
    // than false.
    QTest::newRow("two vless: no peer facts")
        << R"({"outbounds": [{"protocol": "vless"}, {"protocol": "vless"}]})"
        << QJsonObject{{"vlessCount", 2}, {"otherProxyCount", 0}};
}

void TestImportAttemptDiagnostics::inputShape()
{
    QFETCH(QString, text);
    QFETCH(QJsonObject, expected);
    const QJsonObject shape = corvel::describeInputShape(text);
    // A key missing from the shape reads as undefined, which equals no expected value, so a
    // missing key fails here too.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(shape.value(it.key()) == it.value(), qPrintable(it.key()));
    // Holds in both directions: the peer facts are there for one vless outbound and absent for
    // none or several.
    QCOMPARE(shape.contains("peerSettingsObject"), shape.value("vlessCount").toInt() == 1);
    // These keys must be present for every input, even for a text that is not JSON.
    for (const char *key : {"utf8JsonParseError", "jsonObject", "inboundsArray", "outboundsArray", "outboundsCount",
                            "containersArray", "containersCount", "vlessCount", "otherProxyCount",
                            "validUniqueVlessIpv4Peer"})
        QVERIFY2(shape.contains(key), key);
}

QTEST_APPLESS_MAIN(TestImportAttemptDiagnostics)
#include "tst_importattemptdiagnostics.moc"
