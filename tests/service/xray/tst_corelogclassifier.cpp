/*
 * Checks the classifier of core log lines against a table of sample texts. classify_data() pairs
 * each text with the category expected for it and classify() runs once per row, so a rule is
 * covered by adding a row. The later rows hold texts that fit two rules, which fixes the order in
 * which the rules are tried, and lines around the length limit. categorySets() separately checks
 * which categories count as stages and which as failures.
 */
#include <QTest>

#include "service/xray/corelogclassifier.h"

using corvel::classifyCoreLogLine;

class TestCoreLogClassifier : public QObject
{
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("category");
        // Converts the category to QByteArray, the type of the second column; QFETCH needs the
        // type given to addColumn.
        const auto row = [](const char *name, const QByteArray &line, const char *category) {
            QTest::newRow(name) << line << QByteArray(category);
        };

        // The number in front of a row name is the rule the row exercises. It repeats where one
        // rule accepts several texts or where a near miss must fall through to core_event.
        row("1 reality certificate", "REALITY: received real certificate (potential MITM or redirection)",
            "reality_certificate_rejected");
        row("2 reality invalid connection", "transport/internet/reality: REALITY: processed invalid connection",
            "reality_handshake_rejected");
        row("3 response header", "proxy/vless/outbound: failed to decode response header > EOF",
            "vless_response_header_failed");
        row("4 invalid user", "proxy/vless/encoding: invalid user: 27848739-7e62", "vless_user_rejected");
        row("5 access permissions", "An attempt was made to access a socket in a way forbidden by its access permissions.",
            "core_socket_access_denied");
        row("6 network is unreachable", "dial tcp 192.0.2.1:443: connect: network is unreachable",
            "core_network_unreachable");
        row("6 unreachable network", "A socket operation was attempted to an unreachable network.",
            "core_network_unreachable");
        row("7 exactly EOF", "EOF", "core_peer_eof");
        row("7 unexpected EOF", "read: unexpected EOF", "core_peer_eof");
        // The three letters count as a whole line or after a blank, as in the two rows above. Here
        // they end a longer word, so no rule matches.
        row("7 EOF without a blank", "readEOF", "core_event");
        row("8 attempt failed because", "A connection attempt failed because the connected party did not respond",
            "core_connect_timeout");
        row("8 connection timed out", "connect: connection timed out", "core_connect_timeout");
        row("9 tls", "tls: first record does not look like a TLS handshake", "core_tls_handshake_error");
        row("9 TLS handshake", "TLS handshake timeout", "core_tls_handshake_error");
        row("10 REALITY failed", "REALITY client: failed to verify", "core_reality_error");
        row("10 /reality error", "transport/internet/reality: error while reading", "core_reality_error");
        // The name by itself is no error: the two rows above also carry "failed" or "error", and
        // this one carries neither.
        row("10 REALITY alone", "REALITY started", "core_event");
        row("11 dns i/o timeout", "app/dns: failed to lookup: i/o timeout", "core_dns_deadline_expired");
        row("11 retrieve response deadline", "failed to retrieve response: context deadline exceeded",
            "core_dns_deadline_expired");
        row("12 interface", "failed to find the interface eth9", "core_socket_interface_unavailable");
        row("13 socket options", "failed to apply socket options to incoming connection", "core_socket_options_rejected");
        row("14 external controller", "failed to apply external controller", "core_external_controller_rejected");
        // The words in front of the address pick the category: dial, read or write. Both "i/o
        // timeout" and "context deadline exceeded" count as the deadline, as this row and the
        // write row show.
        row("15 dial deadline", "dial tcp 192.0.2.1:443: i/o timeout", "core_dial_deadline_expired");
        row("15 read deadline", "read tcp 10.0.0.2:5000->192.0.2.1:443: i/o timeout", "core_read_deadline_expired");
        row("15 write deadline", "write tcp 10.0.0.2:5000->192.0.2.1:443: context deadline exceeded",
            "core_write_deadline_expired");
        row("16 canceled", "proxy/freedom: context canceled", "core_attempt_cancelled");
        row("16 cancelled", "dispatcher: context cancelled", "core_attempt_cancelled");
        row("17 destination", "failed to find an available destination", "core_destination_unavailable");
        // With no dial, read or write in the text, the general deadline category is left.
        row("18 deadline", "context deadline exceeded", "core_deadline_expired");
        row("19 reset", "read: connection reset by peer", "core_peer_reset");
        row("19 forcibly closed", "An existing connection was forcibly closed by the remote host.", "core_peer_reset");
        row("20 refused", "dial tcp 127.0.0.1:9: connect: connection refused", "core_connection_refused");
        row("20 actively refused", "No connection could be made because the target machine actively refused it.",
            "core_connection_refused");
        row("21 dialing", "transport/internet/tcp: dialing TCP to tcp:192.0.2.1:443", "stage_tcp_dial_started");
        row("22 vless request", "proxy/vless/outbound: tunneling request to tcp:example.org:443 via tcp:192.0.2.1:443",
            "stage_vless_request_started");
        // The same phrase as in the row above, but from another outbound, so it does not mark the
        // start of a VLESS request.
        row("22 tunneling elsewhere", "proxy/vmess/outbound: tunneling request to tcp:example.org:443", "core_event");
        row("23 dns query", "app/dns: UDP:1.1.1.1:53 querying: example.org", "stage_dns_query_started");
        row("24 dns answer", "app/dns: UDP:1.1.1.1:53 got answer: example.org TypeA -> [192.0.2.1]",
            "stage_dns_response_received");
        row("24 dns response", "app/dns: DOH got response", "stage_dns_response_received");
        row("25 anything else", "proxy/socks: TCP Connect request to tcp:example.org:443", "core_event");
        row("empty", "", "core_event");
        // Has the words of row 1 with the case swapped; a search that ignored case would report a
        // rejected certificate.
        row("case-sensitive", "reality: RECEIVED REAL CERTIFICATE", "core_event");

        // The order of the rules.
        row("invalid connection before reality error", "REALITY: processed invalid connection: failed",
            "reality_handshake_rejected");
        // Holds a cancellation and a timeout; the cancellation wins, because rule 16 is tried
        // before rule 18.
        row("canceled before deadline", "dispatcher: context canceled > i/o timeout", "core_attempt_cancelled");
        // Names both a dial and a read, so neither specific category fits and the general one is
        // used instead of the first match.
        row("two kinds of deadline", "dial tcp 192.0.2.1:443 then read tcp: i/o timeout", "core_deadline_expired");
        // Would fit rule 15 as well through "dial tcp"; the DNS rule has to be tried first.
        row("dns deadline before dial deadline", "app/dns: dial tcp 1.1.1.1:53: i/o timeout", "core_dns_deadline_expired");
        row("header before EOF", "failed to decode response header > unexpected EOF", "vless_response_header_failed");
        // A failure must win over a stage: this line also contains the text that marks the start
        // of a dial.
        row("refused before dialing", "dialing TCP to tcp:127.0.0.1:9 > connection refused", "core_connection_refused");
        row("tls before reality error", "REALITY: tls: handshake failed", "core_tls_handshake_error");

        // The text begins after 16385 blanks, outside the 16384 bytes that are searched, so the
        // line counts as an ordinary event.
        row("over 16384 bytes", QByteArray(16385, ' ') + "connection refused", "core_event");
        // "connection refused" has 18 bytes, so 16366 blanks bring the line to exactly 16384
        // bytes, with the match in the last ones. A limit that is one byte too low would fail
        // here.
        row("16384 bytes are searched", QByteArray(16384 - 18, ' ') + "connection refused", "core_connection_refused");
    }

    void classify()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, category);
        QCOMPARE(QByteArray(classifyCoreLogLine(line)), category);
    }

    void categorySets()
    {
        QVERIFY(corvel::isStageCategory(QStringLiteral("stage_dns_query_started")));
        QVERIFY(!corvel::isStageCategory(QStringLiteral("core_event")));
        // No row above yields this category, yet it has to be in the failure set.
        QVERIFY(corvel::isFailureCategory(QStringLiteral("core_socket_bind_option_failed")));
        // A cancelled attempt has a category of its own but is not a failure, so it must stay out
        // of the set.
        QVERIFY(!corvel::isFailureCategory(QStringLiteral("core_attempt_cancelled")));
        QVERIFY(!corvel::isFailureCategory(QStringLiteral("core_event")));
    }
};

QTEST_GUILESS_MAIN(TestCoreLogClassifier)
#include "tst_corelogclassifier.moc"
