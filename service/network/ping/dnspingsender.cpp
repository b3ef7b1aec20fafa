/*
 * Tests a path by sending a minimal DNS query over UDP and taking the identifier of the answer as
 * the ping's sequence. One socket, bound in the constructor, sends the queries and receives the
 * answers, and the event loop calls readReplies when datagrams wait. The sequence travels both
 * ways in the first two header bytes, so no table of pending queries is kept here. A failed send
 * is logged and shows to the caller as a missing recvPing.
 */
#include "service/network/ping/dnspingsender.h"

#include <QMetaEnum>
#include <QNetworkDatagram>
#include <QtEndian>

#include <sys/socket.h>

#include "common/logging/classloggers.h"
#include "platform/network/ownsocketmark.h"

namespace corvel {

namespace {

constexpr quint16 kDnsPort = 53;
constexpr int kHeaderSize = 12;

} // namespace

DnsPingSender::DnsPingSender(const QHostAddress &source, QObject *parent)
    : PingSender(parent)
    , source(source)
{
    // Answers come back to the socket the queries leave from; without a bound
    // socket there is nothing to test before a send.
    socket.bind(source.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : source, 0);
    // The service's own traffic: the kill switch lets marked sockets through.
    if (socket.socketDescriptor() >= 0) {
        const int mark = int(ownSocketMark());
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_MARK, &mark, sizeof(mark));
    }
    connect(&socket, &QUdpSocket::readyRead, this, &DnsPingSender::readReplies);
}

QByteArray DnsPingSender::query(quint16 sequence)
{
    // Sequence 258 puts 01 02 in front; 12 header bytes, 1 for the root name and 4 for type and
    // class make 17 bytes.
    QByteArray bytes(kHeaderSize, '\0');
    qToBigEndian(sequence, bytes.data());
    // One question, no recursion asked.
    bytes[5] = 1;
    // The root name, type A, class IN.
    bytes.append('\0');
    // The length is given because the text begins with a zero byte and would count as empty
    // without it.
    bytes.append("\x00\x01\x00\x01", 4);
    return bytes;
}

void DnsPingSender::sendPing(const QHostAddress &destination, quint16 sequence)
{
    if (destination.isNull()) {
        class_loggers::dnsPingSender.error() << "Attempted to send DNS ping to invalid destination:"
                                             << destination.toString() << "Ignoring.";
        return;
    }
    if (!socket.isValid()) {
        class_loggers::dnsPingSender.error() << "Attempted to send DNS ping, but socket is invalid.";
        return;
    }
    if (socket.writeDatagram(query(sequence), destination, kDnsPort) < 0) {
        const char *name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socket.error());
        class_loggers::dnsPingSender.error() << "Error writing to UDP socket:" << name;
    }
}

void DnsPingSender::readReplies()
{
    // One readyRead may stand for several datagrams, so the queue is drained; a bogus one is
    // skipped without holding up those behind it.
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (!datagram.isValid())
            break;
        const QByteArray reply = datagram.data();
        if (reply.size() < kHeaderSize) {
            class_loggers::dnsPingSender.debug() << "Received bogus DNS reply: truncated header";
            continue;
        }
        const quint8 flags = quint8(reply.at(2));
        // Byte 2 carries QR in its top bit and the opcode in the next four: 0x81 passes both
        // tests, 0x01 is a query, 0x90 has opcode 2.
        if (!(flags & 0x80)) {
            class_loggers::dnsPingSender.debug() << "Received bogus DNS reply: QR == query";
            continue;
        }
        if (flags & 0x78) {
            class_loggers::dnsPingSender.debug() << "Received bogus DNS reply: OPCODE != query";
            continue;
        }
        class_loggers::dnsPingSender.debug() << "Received valid DNS reply";
        emit recvPing(qFromBigEndian<quint16>(reply.constData()));
    }
}

} // namespace corvel
