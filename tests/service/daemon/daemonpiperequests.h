/*
 * Supplies the rows of a data-driven test of the daemon pipe: what is written, which reply lines
 * come back and how many deactivations follow. The constants hold the replies that several rows
 * share, deactivateWithId builds the requests that carry an id, and addRequestRows declares the
 * columns and fills them, so a test calls it from its data function.
 */
#pragma once

#include <QByteArrayList>
#include <QTest>
#include <QUuid>

// What the daemon pipe answers to each kind of line. Every case ends with a
// status request, so a line that gets no reply is seen to get none: the next
// reply is the status.
namespace daemonpipe {

// Requests carry the newline that ends a line, while the reply constants are held without one.
inline const QByteArray kStatusProbe = "{\"type\":\"status\"}\n";
// The keys stand in sorted order without spaces, the form QJsonDocument writes in compact mode;
// text in another order would not be equal.
inline const QByteArray kStatusReply = "{\"connected\":false,\"kyConfirmedShutdownSchema\":1,\"type\":\"status\"}";
inline const QByteArray kLogsReply = "{\"logs\":\"\",\"type\":\"logs\"}";
inline const QByteArray kDisconnected = "{\"type\":\"disconnected\"}";

// idJson is inserted as raw JSON, so the caller supplies the quotes: "\"abc\"" makes a string,
// "12345" a number.
inline QByteArray deactivateWithId(const QByteArray &idJson)
{
    return "{\"type\":\"deactivate\",\"kyRequestId\":" + idJson + "}\n";
}

// Columns: the writes, one write each; the reply lines before the status;
// how often the daemon is asked to deactivate.
inline void addRequestRows()
{
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QByteArrayList>("replies");
    QTest::addColumn<int>("deactivations");

    // New for each run and used in both the request and its expected reply, so only an echo of the
    // very id sent can match.
    const QByteArray freshId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    const QByteArray bracedId = QUuid::createUuid().toString(QUuid::WithBraces).toLatin1();

    QTest::newRow("status") << QByteArrayList{} << QByteArrayList{} << 0;
    QTest::newRow("two requests in one write")
        << QByteArrayList{ "{\"type\":\"logs\"}\n{\"type\":\"activate\"}\n" }
        << QByteArrayList{ kLogsReply, kDisconnected } << 0;
    // The first write ends in the middle of the word "logs", so the daemon has to keep the partial
    // line until the newline arrives.
    QTest::newRow("one request over two writes")
        << QByteArrayList{ "{\"type\":\"lo", "gs\"}\n" } << QByteArrayList{ kLogsReply } << 0;
    QTest::newRow("array") << QByteArrayList{ "[{\"type\":\"logs\"}]\n" } << QByteArrayList{} << 0;
    QTest::newRow("not JSON") << QByteArrayList{ "type=logs\n" } << QByteArrayList{} << 0;
    QTest::newRow("numeric type") << QByteArrayList{ "{\"type\":7}\n" } << QByteArrayList{} << 0;
    QTest::newRow("empty object") << QByteArrayList{ "{}\n" } << QByteArrayList{} << 0;
    QTest::newRow("names are case-sensitive") << QByteArrayList{ "{\"type\":\"Status\"}\n" } << QByteArrayList{} << 0;
    QTest::newRow("unknown type") << QByteArrayList{ "{\"type\":\"restart\"}\n" } << QByteArrayList{} << 0;
    // Without an id the daemon is still asked to deactivate, but no reply line confirms it.
    QTest::newRow("deactivate without id") << QByteArrayList{ "{\"type\":\"deactivate\"}\n" } << QByteArrayList{} << 1;
    QTest::newRow("deactivate with a fresh id")
        << QByteArrayList{ deactivateWithId('"' + freshId + '"') }
        << QByteArrayList{ "{\"complete\":true,\"kyRequestId\":\"" + freshId + "\",\"type\":\"ky_deactivated\"}" } << 1;
    // An id that is present but malformed stops the deactivation as well: zero calls here, against
    // one when the id is left out.
    QTest::newRow("id of three characters") << QByteArrayList{ deactivateWithId("\"abc\"") } << QByteArrayList{} << 0;
    QTest::newRow("empty id") << QByteArrayList{ deactivateWithId("\"\"") } << QByteArrayList{} << 0;
    // Well-formed as a UUID, yet refused like a malformed one.
    QTest::newRow("nil id") << QByteArrayList{ deactivateWithId("\"00000000-0000-0000-0000-000000000000\"") }
                            << QByteArrayList{} << 0;
    QTest::newRow("numeric id") << QByteArrayList{ deactivateWithId("12345") } << QByteArrayList{} << 0;
    // QUuid can read the braced form too, so this row fixes the spelling: only the form without
    // braces is accepted.
    QTest::newRow("braced id") << QByteArrayList{ deactivateWithId('"' + bracedId + '"') } << QByteArrayList{} << 0;
    // Length and dashes are right, but z is no hexadecimal digit, so a test of the length alone
    // would let it through.
    QTest::newRow("36 characters that are no UUID")
        << QByteArrayList{ deactivateWithId("\"zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz\"") } << QByteArrayList{} << 0;
    QTest::newRow("activate whatever it carries")
        << QByteArrayList{ "{\"type\":\"activate\",\"privateKey\":\"k\",\"deviceIpv4Address\":\"10.8.0.2/32\"}\n" }
        << QByteArrayList{ kDisconnected } << 0;
    QTest::newRow("cleanlogs") << QByteArrayList{ "{\"type\":\"cleanlogs\"}\n" } << QByteArrayList{} << 0;
    QTest::newRow("CRLF ends a line") << QByteArrayList{ "{\"type\":\"logs\"}\r\n" } << QByteArrayList{ kLogsReply } << 0;
    // An empty line, one of spaces and a carriage return, then a real request: the single reply
    // belongs to the last.
    QTest::newRow("blank lines skipped") << QByteArrayList{ "\n  \r\n{\"type\":\"logs\"}\n" }
                                         << QByteArrayList{ kLogsReply } << 0;
}

} // namespace daemonpipe
