/*
 * Sends configured payloads one after another over UDP or TCP and, where an entry names an
 * expected response, waits for it until the entry's time-out. Each entry's endpoint is parsed and
 * its tagged text turned into bytes before a socket local to that entry sends them. An entry that
 * fails is logged and the next one still runs. The wait spins a local event loop, so the calling
 * thread can handle other events in the middle of a run.
 */
#include "client/connection/payloadsender.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <optional>

#include "common/utils/networkutilities.h"

namespace corvel {

namespace {

struct Endpoint
{
    QString host;
    quint16 port = 0;
};

// "host:port" split at the last colon; both parts present, port 1-65535.
std::optional<Endpoint> parseEndpoint(const QString &text)
{
    // Splitting at the last colon keeps those of a bare IPv6 host: "::1:53" gives "::1" and 53.
    // Brackets would stay part of the host.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == text.size() - 1)
        return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return Endpoint{text.left(colon), quint16(port)};
}

QByteArray hexBytes(const QStringList &words)
{
    if (words.size() < 2)
        return {};
    QString digits = words.at(1);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // fromHex() skips characters that are not hex digits and pads an odd count at the front, so
    // "abc" becomes 0a bc. Only the word right after the tag name is read.
    return QByteArray::fromHex(digits.toLatin1());
}

QByteArray randomBytes(const QStringList &words)
{
    if (words.size() < 2)
        return {};
    bool ok = false;
    const qlonglong count = words.at(1).toLongLong(&ok, 10);
    if (!ok || count <= 0)
        return {};
    // Checked before the count is narrowed to int below. An excessive count yields no bytes at all
    // rather than a shortened run, and the limit holds per tag, not for the whole payload.
    if (count > PayloadSender::kMaxRandomBytesPerTag) {
        qWarning().noquote() << "PayloadSender: random payload tag count" << count << "exceeds"
                             << PayloadSender::kMaxRandomBytesPerTag << "bytes; tag ignored";
        return {};
    }
    QByteArray bytes(int(count), Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->generate() >> 24);
    return bytes;
}

// Everything the socket has now: datagrams of an unconnected UDP socket, the
// stream otherwise.
QByteArray readAvailable(QAbstractSocket *socket)
{
    if (auto *udp = qobject_cast<QUdpSocket *>(socket)) {
        QByteArray bytes;
        // Datagrams are joined in arrival order, so a response spread over two of them compares
        // like one stream.
        while (udp->hasPendingDatagrams())
            bytes += udp->receiveDatagram().data();
        return bytes;
    }
    return socket->readAll();
}

void logOutcome(PayloadSender::Outcome outcome, int index, const QString &protocol, const QString &endpoint)
{
    switch (outcome) {
    case PayloadSender::Outcome::Sent:
        qInfo().noquote() << "PayloadSender: entry" << index << "-" << protocol << "payload sent to" << endpoint;
        break;
    case PayloadSender::Outcome::ExpectedResponse:
        qInfo().noquote() << "PayloadSender: entry" << index << "-" << protocol << "expected response received from" << endpoint;
        break;
    case PayloadSender::Outcome::ResponseMismatch:
        qWarning().noquote() << "PayloadSender: entry" << index << "-" << protocol << "response mismatch from" << endpoint;
        break;
    case PayloadSender::Outcome::ResponseTimeout:
        qWarning().noquote() << "PayloadSender: entry" << index << "-" << protocol << "response timeout from" << endpoint;
        break;
    // sendPayload() returns before logging these two, having already written a warning with the
    // cause.
    case PayloadSender::Outcome::Skipped:
    case PayloadSender::Outcome::SendFailed:
        break;
    }
}

} // namespace

void PayloadSender::sendPayloads(const QJsonArray &payloads)
{
    // Elements that are not objects are passed over but still counted, so a logged index is the
    // position in the array.
    for (int index = 0; index < payloads.size(); ++index) {
        if (payloads.at(index).isObject())
            sendPayload(payloads.at(index).toObject(), index);
    }
}

PayloadSender::Outcome PayloadSender::sendPayload(const QJsonObject &entry, int index)
{
    const QString endpointText = entry.value(QLatin1String("endpoint")).toString();
    const std::optional<Endpoint> endpoint = parseEndpoint(endpointText);
    if (!endpoint) {
        qWarning().noquote() << "PayloadSender: skipping entry" << index << "- invalid endpoint" << endpointText;
        return Outcome::Skipped;
    }

    const QString protocol = entry.value(QLatin1String("protocol")).toString().toLower();
    // A missing or non-integer value becomes 0, so an entry that uses TCP or expects a response
    // needs a time-out of its own.
    const int timeoutMs = entry.value(QLatin1String("timeout_ms")).toInt(0);
    const QByteArray payload = parsePayload(entry.value(QLatin1String("payload")).toString());
    // Parsed independently of the payload: a random tag here draws new bytes, not the ones that
    // were sent.
    const QByteArray expected = parsePayload(entry.value(QLatin1String("expected_response")).toString());

    const QString resolved = NetworkUtilities::resolveHostAddress(endpoint->host);
    // With no resolved address the host text itself is parsed, which works for a literal address
    // and leaves a null address for a name.
    const QHostAddress address(resolved.isEmpty() ? endpoint->host : resolved);

    Outcome outcome;
    if (protocol == QLatin1String("udp")) {
        QUdpSocket socket;
        if (socket.writeDatagram(payload, address, endpoint->port) < 0) {
            qWarning().noquote() << "PayloadSender: entry" << index << "- udp write failed to" << endpointText
                                 << socket.errorString();
            return Outcome::SendFailed;
        }
        outcome = awaitResponse(&socket, expected, timeoutMs);
    } else if (protocol == QLatin1String("tcp")) {
        QTcpSocket socket;
        socket.connectToHost(address, endpoint->port);
        // The time-out applies here and again to the response, so a TCP entry with 3000 ms can
        // block for about 6 s.
        if (!socket.waitForConnected(timeoutMs)) {
            qWarning().noquote() << "PayloadSender: entry" << index << "- tcp connect failed to" << endpointText
                                 << socket.errorString();
            return Outcome::SendFailed;
        }
        if (socket.write(payload) < payload.size()) {
            qWarning().noquote() << "PayloadSender: entry" << index << "- tcp write failed to" << endpointText
                                 << socket.errorString();
            return Outcome::SendFailed;
        }
        // Hands the buffered bytes to the system now. With no expected response awaitResponse()
        // returns at once, and the socket would be destroyed before any event loop had written
        // them.
        socket.flush();
        outcome = awaitResponse(&socket, expected, timeoutMs);
    } else {
        qWarning().noquote() << "PayloadSender: skipping entry" << index << "- unsupported protocol" << protocol;
        return Outcome::Skipped;
    }
    logOutcome(outcome, index, protocol, endpointText);
    return outcome;
}

QByteArray PayloadSender::parsePayload(const QString &text)
{
    // Text outside the angle brackets is ignored and tags add their bytes in order: "<b 0x0102><r
    // 4>" gives 01 02 and then four random bytes.
    static const QRegularExpression tagPattern(QStringLiteral("<([^>]*)>"));
    QByteArray bytes;
    for (const QRegularExpressionMatch &match : tagPattern.globalMatch(text)) {
        const QStringList words = match.captured(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString name = words.first().toLower();
        if (name == QLatin1String("b"))
            bytes += hexBytes(words);
        else if (name == QLatin1String("r"))
            bytes += randomBytes(words);
        else
            qWarning().noquote() << "PayloadSender: unknown payload tag" << name;
    }
    return bytes;
}

PayloadSender::Outcome PayloadSender::awaitResponse(QAbstractSocket *socket, const QByteArray &expected, int timeoutMs)
{
    if (expected.isEmpty())
        return Outcome::Sent;

    QByteArray received;
    QEventLoop loop;
    // The loop is the timer's context, so a response that comes early destroys the loop and the
    // pending quit with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    const auto collect = [&] {
        received += readAvailable(socket);
        if (received.size() >= expected.size())
            loop.quit();
    };
    QObject::connect(socket, &QIODevice::readyRead, &loop, collect);
    // Bytes that arrived before the connection above may not raise readyRead again, so they are
    // collected by hand. A quit() before exec() has no effect, which is why the size is checked
    // once more before the loop starts.
    collect();
    if (received.size() < expected.size())
        loop.exec();

    if (received.isEmpty())
        return Outcome::ResponseTimeout;
    // Everything received is compared, not just a prefix: with 4 bytes expected, 6 arriving
    // together are a mismatch, and so are 2 when time runs out. Only complete silence counts as a
    // time-out.
    return received == expected ? Outcome::ExpectedResponse : Outcome::ResponseMismatch;
}

} // namespace corvel
