/*
 * Checks the parser of phase lines, which have the form KYPHASE:generation:phase:class in decimal.
 * Phases run from 1 to 6; phases 3 and 6 are failures and need a class from 2 to 10, while the
 * others need class 0. The accepted and rejected helpers fill one table, and parse() compares the
 * fields only for valid lines.
 */
#include <QTest>

#include "service/xray/phaseline.h"

using corvel::parsePhaseLine;

class TestPhaseLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("phase");
        QTest::addColumn<QByteArray>("failureClass");
        QTest::addColumn<quint64>("generation");

        const auto accepted = [](const char *name, const char *line, const char *phase, const char *failureClass,
                                 quint64 generation) {
            QTest::newRow(name) << QByteArray(line) << true << QByteArray(phase) << QByteArray(failureClass) << generation;
        };
        // The empty texts and the zero only fill the remaining columns; parse() returns before it
        // fetches them.
        const auto rejected = [](const char *name, const QByteArray &line) {
            QTest::newRow(name) << line << false << QByteArray() << QByteArray() << quint64(0);
        };

        accepted("dial started", "KYPHASE:1:1:0", "phase_tcp_dial_started", "none", 1);
        accepted("connect completed", "KYPHASE:7:2:0", "phase_tcp_connect_completed", "none", 7);
        // Generation 3, phase 3 (connect failed) and class 2, which is the deadline.
        accepted("connect failed deadline", "KYPHASE:3:3:2", "phase_tcp_connect_failed", "deadline", 3);
        accepted("handshake started", "KYPHASE:4:4:0", "phase_reality_handshake_started", "none", 4);
        accepted("handshake completed", "KYPHASE:4:5:0", "phase_reality_handshake_completed", "none", 4);
        accepted("handshake failed other", "KYPHASE:4:6:10", "phase_reality_handshake_failed", "other", 4);
        accepted("every failed class", "KYPHASE:9:3:9", "phase_tcp_connect_failed", "reality_rejected", 9);
        // This is 2^53 - 1, the largest value up to which a double holds every integer exactly.
        accepted("largest generation", "KYPHASE:9007199254740991:1:0", "phase_tcp_dial_started", "none",
                 9007199254740991ULL);
        // Leading zeros do not change a value: 0005 is generation 5 and 00 is class 0.
        accepted("leading zeros", "KYPHASE:0005:01:00", "phase_tcp_dial_started", "none", 5);

        // A failure has to say why, so neither class 0 nor class 1 is accepted with it.
        rejected("failed phase with class 0", "KYPHASE:1:3:0");
        rejected("failed phase with class 1", "KYPHASE:1:3:1");
        rejected("failed handshake with class 0", "KYPHASE:1:6:0");
        rejected("other phase with class 1", "KYPHASE:1:1:1");
        rejected("other phase with a real class", "KYPHASE:1:2:5");
        rejected("class above 10", "KYPHASE:1:3:11");
        rejected("phase 0", "KYPHASE:1:0:0");
        rejected("phase 7", "KYPHASE:1:7:0");
        rejected("generation 0", "KYPHASE:0:1:0");
        rejected("generation above 2^53 - 1", "KYPHASE:9007199254740992:1:0");
        // This is 2^64, which has 20 digits and so passes the length limit of a field; the range
        // check has to catch it.
        rejected("generation beyond 64 bits", "KYPHASE:18446744073709551616:1:0");
        rejected("empty generation", "KYPHASE::1:0");
        rejected("empty phase", "KYPHASE:1::0");
        rejected("empty class", "KYPHASE:1:1:");
        // The value is only 1, so the length alone causes the refusal. The last row of the table
        // has 20 bytes per field and passes.
        rejected("field of 21 bytes", "KYPHASE:000000000000000000001:1:0");
        rejected("non-digit", "KYPHASE:1:x:0");
        rejected("sign", "KYPHASE:+1:1:0");
        rejected("space", "KYPHASE:1:1:0 ");
        rejected("fourth field", "KYPHASE:1:1:0:0");
        rejected("two fields", "KYPHASE:1:1");
        rejected("prefix only", "KYPHASE:");
        rejected("lower-case prefix", "kyphase:1:1:0");
        rejected("empty", "");
        // The 13 bytes of the valid line and 84 blanks make 97, one above the limit.
        rejected("over 96 bytes", "KYPHASE:1:1:0" + QByteArray(84, ' '));
        accepted("fields of 20 bytes", "KYPHASE:00000000000000000001:00000000000000000001:00000000000000000000",
                 "phase_tcp_dial_started", "none", 1);
    }

    void parse()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        const corvel::PhaseLine parsed = parsePhaseLine(line);
        QCOMPARE(parsed.valid, valid);
        if (!valid)
            return;
        QFETCH(QByteArray, phase);
        QFETCH(QByteArray, failureClass);
        QFETCH(quint64, generation);
        QCOMPARE(QByteArray(parsed.phase), phase);
        QCOMPARE(QByteArray(parsed.failureClass), failureClass);
        QCOMPARE(parsed.generation, generation);
    }
};

QTEST_GUILESS_MAIN(TestPhaseLine)
#include "tst_phaseline.moc"
