/*
 * Checks how tagged payload text becomes bytes, which entries are skipped, and how a sent payload
 * ends, judged by the returned outcome and by captured log text. Functions ending in _data fill a
 * table, and Qt Test runs the function of the same base name once per row, which fetches its
 * columns by name. Parsing and skipping are tested on literals alone, while the later tests talk
 * to a SocatResponder on loopback or to a port that was just closed. Where log text is checked,
 * the LogCapture is created before the call under test so that it sees the lines.
 */
#include "tests/support/fixtureunavailable.h"
#include <QTest>

#include "client/connection/payloadsender.h"
#include "tests/support/logcapture.h"
#include "support/socatresponder.h"

using namespace corvel;
using Outcome = PayloadSender::Outcome;

// Lets Outcome be the type of a test data column. The macro specialises a Qt template, so it
// stands at global scope and takes the fully qualified name.
Q_DECLARE_METATYPE(corvel::PayloadSender::Outcome)

class TestPayloadSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<Outcome>(); }

    void tags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");   // when the bytes are fixed
        QTest::addColumn<int>("randomLength");   // -1: fixed bytes
        QTest::addColumn<QString>("warning");    // empty: none

        QTest::newRow("hex with prefix") << "<b 0x0A1b>" << QByteArray("\x0a\x1b") << -1 << "";
        QTest::newRow("hex without prefix, any case") << "<b 0a1B>" << QByteArray("\x0a\x1b") << -1 << "";
        // The explicit length is needed because the literal begins with a zero byte, at which the
        // length-less constructor would stop and give an empty array.
        QTest::newRow("upper-case tag name") << "<B 00ff>" << QByteArray("\x00\xff", 2) << -1 << "";
        QTest::newRow("hex tag without digits") << "<b>" << QByteArray() << -1 << "";
        QTest::newRow("text outside tags ignored") << "hello <b 41> world" << QByteArray("A") << -1 << "";
        QTest::newRow("white space inside a tag") << "<  b \t 4142  >" << QByteArray("AB") << -1 << "";
        QTest::newRow("empty tag") << "<>< >" << QByteArray() << -1 << "";
        QTest::newRow("empty text") << "" << QByteArray() << -1 << "";
        QTest::newRow("random bytes") << "<r 16>" << QByteArray() << 16 << "";
        // Only the length can be fixed here, 1 + 3 + 1 = 5, since the three bytes in the middle
        // differ from run to run.
        QTest::newRow("random and hex") << "<b 01><r 3><b 02>" << QByteArray() << 5 << "";
        QTest::newRow("zero random bytes") << "<r 0>" << QByteArray() << -1 << "";
        // A negative, unreadable or missing count yields no bytes and, unlike a count that is too
        // large, no warning either.
        QTest::newRow("negative count") << "<r -3>" << QByteArray() << -1 << "";
        QTest::newRow("count not a number") << "<r x>" << QByteArray() << -1 << "";
        QTest::newRow("count missing") << "<r>" << QByteArray() << -1 << "";
        QTest::newRow("largest random tag") << "<r 65536>" << QByteArray() << 65536 << "";
        // 65536 is still accepted in the row above, 70000 is not. The refused tag adds nothing,
        // yet its neighbours are kept, so 01 and 02 end up side by side.
        QTest::newRow("forged random count refused") << "<b 01><r 70000><b 02>" << QByteArray("\x01\x02") << -1
                                                     << "PayloadSender: random payload tag count 70000";
        // The count does not fit a 32-bit integer. The expected text stops before the number, so
        // the row does not fix how such a count is printed.
        QTest::newRow("huge forged count refused") << "<r 99999999999999>" << QByteArray() << -1
                                                   << "PayloadSender: random payload tag count";
        QTest::newRow("unknown tag") << "<zz 1><b 41>" << QByteArray("A") << -1
                                     << "PayloadSender: unknown payload tag zz";
    }
    void tags()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, randomLength);
        QFETCH(QString, warning);

        LogCapture log;
        const QByteArray parsed = PayloadSender::parsePayload(text);
        if (randomLength < 0)
            QCOMPARE(parsed, bytes);
        else
            QCOMPARE(parsed.size(), randomLength);
        // Lines of other levels are left out, so only warnings decide whether a row was quiet.
        const QStringList warnings = log.lines().filter(QRegularExpression("^warning: "));
        if (warning.isEmpty()) {
            QCOMPARE(warnings, QStringList());
        } else {
            // Exactly one warning is allowed, so a tag reported twice fails even if the text
            // matches.
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().contains(warning), qPrintable(warnings.first()));
        }
    }

    void randomBytesDiffer()
    {
        // Two independent draws of 32 bytes match with a chance of 1 in 2^256, so equality means
        // the bytes are not random.
        QVERIFY(PayloadSender::parsePayload("<r 32>") != PayloadSender::parsePayload("<r 32>"));
    }

    void badEntriesAreSkipped_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("warning");
        // Only the endpoint varies between these entries; protocol and payload are valid, which
        // leaves the endpoint as the one reason to skip.
        const auto udp = [](const QString &endpoint) {
            return QJsonObject{{"endpoint", endpoint}, {"protocol", "udp"}, {"payload", "<b 41>"}};
        };
        QTest::newRow("port 0") << udp("host:0") << "PayloadSender: skipping entry 0 - invalid endpoint host:0";
        QTest::newRow("no port") << udp("host:") << "PayloadSender: skipping entry 0 - invalid endpoint host:";
        QTest::newRow("no host") << udp(":53") << "PayloadSender: skipping entry 0 - invalid endpoint :53";
        // Ports are 16-bit numbers, so 65535 is the largest and 70000 must not wrap round to 4464.
        QTest::newRow("port too large") << udp("host:70000") << "PayloadSender: skipping entry 0 - invalid endpoint host:70000";
        QTest::newRow("no colon") << udp("host") << "PayloadSender: skipping entry 0 - invalid endpoint host";
        // The endpoint is valid here, so the protocol alone causes the skip. The warning shows it
        // in lower case although the entry spells it in capitals.
        QTest::newRow("other protocol")
            << QJsonObject{{"endpoint", "127.0.0.1:9"}, {"protocol", "SCTP"}}
            << "PayloadSender: skipping entry 0 - unsupported protocol sctp";
    }
    void badEntriesAreSkipped()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, warning);
        LogCapture log;
        QCOMPARE(PayloadSender::sendPayload(entry, 0), Outcome::Skipped);
        QVERIFY2(log.contains("warning: " + warning), qPrintable(log.lines().join('\n')));
    }

    void entriesThatAreNoObjectsAreSkipped()
    {
        LogCapture log;
        // Comparing the whole log also proves that the text, the number and the empty array pass
        // without a message. They still count for the index: the object in fourth place is entry
        // 3.
        PayloadSender::sendPayloads({"text", 3, QJsonArray{}, QJsonObject{{"endpoint", "x:0"}}});
        // Only the object, at index 3, was looked at.
        QCOMPARE(log.lines(), QStringList{"warning: PayloadSender: skipping entry 3 - invalid endpoint x:0"});
    }

    // Real responders on loopback; the bytes they received are compared exactly.
    void againstResponders_data()
    {
        QTest::addColumn<SocatResponder::Kind>("kind");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("logLine");

        // Each kind gets the same five rows, ten in all, so UDP and TCP are held to the same
        // outcomes. The log text ends before the endpoint, which is known only once the responder
        // runs.
        for (const auto kind : {SocatResponder::Kind::Udp, SocatResponder::Kind::Tcp}) {
            const QString name = kind == SocatResponder::Kind::Udp ? "udp" : "tcp";
            QTest::addRow("%s: nothing awaited", qPrintable(name))
                << kind << QByteArray() << "" << Outcome::Sent << "info: PayloadSender: entry 0 - " + name + " payload sent to";
            // 4f 4b 01 are the bytes of "OK" followed by 01, so the answer equals the expectation
            // exactly.
            QTest::addRow("%s: expected answer", qPrintable(name))
                << kind << QByteArray("OK\x01", 3) << "<b 4f4b01>" << Outcome::ExpectedResponse
                << "info: PayloadSender: entry 0 - " + name + " expected response received from";
            QTest::addRow("%s: other answer", qPrintable(name))
                << kind << QByteArray("NO\x01", 3) << "<b 4f4b01>" << Outcome::ResponseMismatch
                << "warning: PayloadSender: entry 0 - " + name + " response mismatch from";
            // The answer begins with the expected bytes and still counts as a mismatch: a matching
            // prefix is not enough.
            QTest::addRow("%s: longer answer", qPrintable(name))
                << kind << QByteArray("OK\x01 and more") << "<b 4f4b01>" << Outcome::ResponseMismatch
                << "warning: PayloadSender: entry 0 - " + name + " response mismatch from";
            QTest::addRow("%s: no answer", qPrintable(name))
                << kind << QByteArray() << "<b 4f4b01>" << Outcome::ResponseTimeout
                << "warning: PayloadSender: entry 0 - " + name + " response timeout from";
        }
    }
    void againstResponders()
    {
        QFETCH(SocatResponder::Kind, kind);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QFETCH(Outcome, outcome);
        QFETCH(QString, logLine);

        const QString payloadText = "hello <b 0102> <b 0x00ff> world";
        // The third byte is zero, so a payload cut at the first zero would arrive as two bytes
        // instead of four. The length argument keeps the literal itself whole.
        const QByteArray payload("\x01\x02\x00\xff", 4);
        SocatResponder responder(kind, payload.size(), answer);
        QString cause;
        if (!responder.start(&cause))
            KY_FIXTURE_UNAVAILABLE(cause);

        // UDP is written in capitals and tcp in small letters, which shows that the case of the
        // protocol does not matter.
        const QJsonObject entry{{"endpoint", responder.endpoint()},
                                {"protocol", kind == SocatResponder::Kind::Udp ? "UDP" : "tcp"},
                                // long enough for a loaded machine; only the no-answer case waits it out
                                {"timeout_ms", outcome == Outcome::ResponseTimeout ? 300 : 10000},
                                {"payload", payloadText},
                                {"expected_response", expected}};
        LogCapture log;
        QCOMPARE(PayloadSender::sendPayload(entry, 0), outcome);
        // Sending can return before the responder has recorded the data, above all when no answer
        // is awaited, so this polls instead of comparing once.
        QTRY_COMPARE(responder.received(), payload);
        QVERIFY2(log.contains(logLine + " " + responder.endpoint()), qPrintable(log.lines().join('\n')));
    }

    void refusedTcpConnectionIsReported()
    {
        // Listening on port 0 makes the system pick a free port. It has to be read before close(),
        // after which serverPort() returns 0; then nothing listens there and the connect is
        // refused.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        server.close();
        LogCapture log;
        const QJsonObject entry{{"endpoint", QStringLiteral("127.0.0.1:%1").arg(port)}, {"protocol", "tcp"},
                                {"timeout_ms", 5000}, {"payload", "<b 01>"}};
        // An index other than 0 shows that the log line uses the number passed in.
        QCOMPARE(PayloadSender::sendPayload(entry, 2), Outcome::SendFailed);
        QVERIFY(log.contains(QStringLiteral("warning: PayloadSender: entry 2 - tcp connect failed to 127.0.0.1:%1").arg(port)));
    }
};

QTEST_GUILESS_MAIN(TestPayloadSender)
#include "tst_payloadsender.moc"
