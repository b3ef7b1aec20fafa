/*
 * Pins down the text that KyDiagnostics.render makes of a connection snapshot. Most tests start
 * from validSnapshot, change at most one field, and compare a single line of the report by its
 * number, so the order of the lines is part of what is checked. The render helpers supply a
 * marking time formatter and turn any answer that is not a string into a text no test expects.
 * Further tests pass values that are no snapshot, right-to-left languages, unknown languages and
 * hostile objects. One set of product libraries, loaded in initTestCase, serves them all.
 */
#include <QTest>

#include "textlibraries.h"

namespace {

// U+2066 opens a left-to-right isolate and U+2069 closes it. They are invisible, so a failed
// comparison may print two texts that look the same.
const QString kIsolateStart(QChar(0x2066));
const QString kIsolateEnd(QChar(0x2069));

// A snapshot with every field valid.
QJsonObject validSnapshot()
{
    // Fourteen fields, which with the heading make the fifteen lines of the report. Changing a
    // value here changes fullReport and the tests that look for JP12 or the time.
    return QJsonObject{
        { "version", "4.8.1.2" },
        { "time", "2026-12-14T10:00:00.123Z" },
        { "state", "connected" },
        { "country", "JP" },
        { "transport", "udp" },
        { "routing", "smart" },
        { "rules", "2026-12-01" },
        { "node", "JP12" },
        { "protocol", "xray-reality" },
        { "error", "E_NONE_YET" },
        { "lastFailurePhase", "handshake_2" },
        { "lastFailureCode", "TIMEOUT" },
        { "lastFailureTime", "2026-12-14T09:59:00Z" },
        { "phaseTimings", QJsonObject{ { "handshake", 120.6 }, { "tunnel", 40 } } },
    };
}

} // namespace

// The help page's diagnostic report: one line per field, each field shown
// only when it holds what it may hold.
class TestKyDiagnostics : public QObject
{
    Q_OBJECT

    std::unique_ptr<TextLibraries> m_libraries;

    QString render(const QJSValue &snapshot, const QString &language)
    {
        const QJSValue formatter = m_libraries->engine().evaluate("(function (t) { return 'at ' + t; })");
        const QJSValue answer = m_libraries->call("KyDiagnostics.render", { snapshot, language, formatter });
        // An error or undefined would also convert to some text; the marker keeps it from being
        // taken for a report, above all in emptyValues, where an empty string is the right answer.
        return answer.isString() ? answer.toString() : QStringLiteral("<not a text>");
    }

    QString render(const QJsonObject &snapshot, const QString &language)
    {
        return render(m_libraries->engine().toScriptValue(snapshot.toVariantMap()), language);
    }

    QString line(const QJsonObject &snapshot, int number, const QString &language = QStringLiteral("en"))
    {
        return render(snapshot, language).split(u'\n').value(number);
    }

private slots:
    void initTestCase()
    {
        m_libraries = TextLibraries::product();
        QVERIFY2(m_libraries->loaded(), qPrintable(m_libraries->errors()));
    }

    void fullReport()
    {
        // Timings are rounded to whole milliseconds: 120.6 reads 121, while 40 stays 40.
        QCOMPARE(render(validSnapshot(), "en"),
                 QStringLiteral("KY VPN\n"
                                "Client: 4.8.1.2\n"
                                "Time: at 2026-12-14T10:00:00.123Z\n"
                                "Connection: connected\n"
                                "Region code: JP\n"
                                "Transport: udp\n"
                                "Traffic mode: smart\n"
                                "Routing rules: 2026-12-01\n"
                                "Node: JP12\n"
                                "Protocol: xray-reality\n"
                                "Error code: E_NONE_YET\n"
                                "Last failure phase: handshake_2\n"
                                "Last failure code: TIMEOUT\n"
                                "Last failure time: at 2026-12-14T09:59:00Z\n"
                                "Connection phase timings (ms): {\"handshake\":121,\"tunnel\":40}"));
    }

    void sanitising_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value"); // undefined: the field is missing
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("shown");

        const QJsonValue missing(QJsonValue::Undefined);
        // Two parts pass here and four in the full report; one part and six parts are refused. A
        // refused field keeps its line and shows a default, so the later line numbers stay put.
        QTest::newRow("version valid") << "version" << QJsonValue("1.2") << 1 << "Client: 1.2";
        QTest::newRow("version one part") << "version" << QJsonValue("7") << 1 << "Client: None";
        QTest::newRow("version six parts") << "version" << QJsonValue("1.2.3.4.5.6") << 1 << "Client: None";
        QTest::newRow("version missing") << "version" << missing << 1 << "Client: None";
        // A time must be in UTC with a final Z; an offset is refused. Milliseconds are optional,
        // as the valid times with and without them show.
        QTest::newRow("time local") << "time" << QJsonValue("2026-12-14T10:00:00+01:00") << 2 << "Time: None";
        QTest::newRow("time missing") << "time" << missing << 2 << "Time: None";
        QTest::newRow("state valid") << "state" << QJsonValue("checking") << 3 << "Connection: checking";
        // State, transport and routing fall back to a working word (disconnected, auto, global),
        // not to None.
        QTest::newRow("state unknown") << "state" << QJsonValue("hacked") << 3 << "Connection: disconnected";
        QTest::newRow("state missing") << "state" << missing << 3 << "Connection: disconnected";
        QTest::newRow("country lower") << "country" << QJsonValue("jp") << 4 << "Region code: Not selected";
        QTest::newRow("country missing") << "country" << missing << 4 << "Region code: Not selected";
        QTest::newRow("transport tcp") << "transport" << QJsonValue("tcp") << 5 << "Transport: tcp";
        QTest::newRow("transport unknown") << "transport" << QJsonValue("quic") << 5 << "Transport: auto";
        QTest::newRow("routing other") << "routing" << QJsonValue("split") << 6 << "Traffic mode: global";
        QTest::newRow("rules short year") << "rules" << QJsonValue("26-12-01") << 7 << "Routing rules: None";
        // Two letters and five digits are too long, while JP12 and US1 pass.
        QTest::newRow("node five digits") << "node" << QJsonValue("JP12345") << 8 << "Node: Not selected";
        QTest::newRow("node valid") << "node" << QJsonValue("US1") << 8 << "Node: US1";
        QTest::newRow("protocol unknown") << "protocol" << QJsonValue("pptp") << 9 << "Protocol: Not selected";
        QTest::newRow("protocol valid") << "protocol" << QJsonValue("ikev2") << 9 << "Protocol: ikev2";
        QTest::newRow("error lower case") << "error" << QJsonValue("bad") << 10 << "Error code: None";
        // The literal NONE matches the default in all but case and reads None, whereas E_NONE_YET
        // in the valid snapshot is shown as a code.
        QTest::newRow("error NONE") << "error" << QJsonValue("NONE") << 10 << "Error code: None";
        // One E and 64 X make 65 characters, all of them allowed ones, so the length alone is what
        // refuses this code.
        QTest::newRow("error too long") << "error" << QJsonValue("E" + QString(64, u'X')) << 10 << "Error code: None";
        QTest::newRow("phase with blank") << "lastFailurePhase" << QJsonValue("tls hello") << 11
                                          << "Last failure phase: None";
        QTest::newRow("failure code markup") << "lastFailureCode" << QJsonValue("<b>X</b>") << 12
                                             << "Last failure code: None";
        QTest::newRow("failure time valid") << "lastFailureTime" << QJsonValue("2026-01-02T03:04:05Z") << 13
                                            << "Last failure time: at 2026-01-02T03:04:05Z";
        // Each timing is judged by itself: 86400000 is the largest accepted, one more is dropped,
        // and so are a negative value and an unknown phase name. The remaining entry is still
        // reported.
        QTest::newRow("timings out of range") << "phaseTimings"
                                              << QJsonValue(QJsonObject{ { "tunnel", 86400001 }, { "dns", -1 },
                                                                         { "unknown", 5 }, { "verify", 86400000 } })
                                              << 14 << "Connection phase timings (ms): {\"verify\":86400000}";
        QTest::newRow("timings as text") << "phaseTimings" << QJsonValue("fast") << 14
                                         << "Connection phase timings (ms): {}";
        QTest::newRow("nested object instead of a text") << "node" << QJsonValue(QJsonObject{ { "a", "JP1" } }) << 8
                                                         << "Node: Not selected";
    }

    void sanitising()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(int, line);
        QFETCH(QString, shown);
        QJsonObject snapshot = validSnapshot();
        // An undefined value marks the rows where the field must be absent, not present with an
        // empty value.
        if (value.isUndefined())
            snapshot.remove(field);
        else
            snapshot.insert(field, value);
        // The fetched number named line hides the method, hence this->.
        QCOMPARE(this->line(snapshot, line), shown);
    }

    void emptyValues_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("undefined") << "undefined";
        QTest::newRow("null") << "null";
        // Without the parentheses the braces would be read as an empty block and not as an object.
        QTest::newRow("empty object") << "({})";
        QTest::newRow("text") << "'snapshot'";
        QTest::newRow("array") << "[1, 2]";
    }

    void emptyValues()
    {
        QFETCH(QString, script);
        // No snapshot at all gives an empty text, not even the heading. An empty object and an
        // array count as none.
        QCOMPARE(render(m_libraries->engine().evaluate(script), "en"), QString());
    }

    // In right-to-left languages the codes keep their left-to-right order.
    void isolatesForRightToLeft_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("isolated");
        QTest::newRow("ar") << "ar" << true;
        QTest::newRow("fa") << "fa" << true;
        QTest::newRow("en") << "en" << false;
        QTest::newRow("zh") << "zh" << false;
    }

    void isolatesForRightToLeft()
    {
        QFETCH(QString, language);
        QFETCH(bool, isolated);
        const QStringList lines = render(validSnapshot(), language).split(u'\n');
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), QStringLiteral("KY VPN"));
        const QString node = isolated ? kIsolateStart + "JP12" + kIsolateEnd : QStringLiteral("JP12");
        // The marks enclose the value alone: the label, the colon and the blank stay outside, and
        // nothing follows the closing mark.
        QVERIFY2(lines.at(8).endsWith(": " + node), qPrintable(lines.at(8)));
        QVERIFY(lines.at(14).endsWith(isolated ? kIsolateEnd : QStringLiteral("}")));
        // Labels are the language's own.
        QCOMPARE(lines.at(8).section(u':', 0, 0) == QLatin1String("Node"), language == QLatin1String("en"));
    }

    void missingLabelsReadEnglish()
    {
        // A language without labels still gets a complete line, with its label in English.
        QVERIFY(line(validSnapshot(), 8, "sv").startsWith(QStringLiteral("Node: ")));
        QVERIFY(line(validSnapshot(), 8, "klingon").startsWith(QStringLiteral("Node: ")));
    }

    void badFormatterAndOddSnapshots()
    {
        QJSEngine &engine = m_libraries->engine();
        const QJSValue throwing = engine.evaluate("(function () { throw new Error('no'); })");
        QJSValue snapshot = engine.toScriptValue(validSnapshot().toVariantMap());
        QJSValue answer = m_libraries->call("KyDiagnostics.render", { snapshot, "en", throwing });
        // A formatter that throws costs the wording of the time, not the report: the raw value is
        // shown.
        QVERIFY(answer.toString().contains("Time: 2026-12-14T10:00:00.123Z"));

        // Each field tries another way to break the conversion to text: a nested object, an array
        // that would read "connected" when joined, a toString that throws, and a reference from
        // the object to itself.
        const QJSValue deep = engine.evaluate(
            "(function () { var o = {version: {a: {b: {c: 1}}}, state: ['connected'], country: {toString: function () { "
            "throw 1 }}}; o.self = o; return o; })()");
        // The undefined formatter is part of the test; the report must come without one.
        answer = m_libraries->call("KyDiagnostics.render", { deep, "fa", QJSValue() });
        QVERIFY(!answer.isError());
        QVERIFY(answer.toString().startsWith("KY VPN\n"));
    }
};

// No fonts or windows are used here, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestKyDiagnostics)
#include "tst_kydiagnostics.moc"
