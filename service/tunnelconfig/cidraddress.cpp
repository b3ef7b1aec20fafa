#include "service/tunnelconfig/cidraddress.h"

#include <algorithm>

namespace corvel {

namespace {

constexpr int kIpv4Bits = 32;
constexpr int kIpv6Bits = 128;

int clampedLength(const QHostAddress &address, int length)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return std::min(length, kIpv4Bits);
    case QAbstractSocket::IPv6Protocol: return std::min(length, kIpv6Bits);
    default: return length;
    }
}

} // namespace

CidrAddress::CidrAddress(const QString &text)
{
    if (!text.contains(u'/')) {
        address = QHostAddress(text);
        prefixLength = clampedLength(address, kUnparsedPlainLength);
        return;
    }
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text);
    address = subnet.first;
    prefixLength = clampedLength(address, subnet.second);
}

CidrAddress::CidrAddress(const QHostAddress &address)
    : address(address), prefixLength(address.protocol() == QAbstractSocket::IPv4Protocol ? kIpv4Bits : kIpv6Bits)
{
}

QString CidrAddress::toString() const
{
    return QStringLiteral("%1/%2").arg(address.toString()).arg(prefixLength);
}

// A length given by hand may lie outside the family's range (ranges are also
// built from outside input): below 0 it reads as 0, above the family's width
// as the address alone, so no shift or index leaves its bounds.
QHostAddress CidrAddress::lastAddress() const
{
    const int length = std::max(prefixLength, 0);
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: {
        if (length >= kIpv4Bits)
            return address;
        return QHostAddress(address.toIPv4Address() | (quint32(0xFFFFFFFF) >> length));
    }
    case QAbstractSocket::IPv6Protocol: {
        if (length >= kIpv6Bits)
            return address;
        Q_IPV6ADDR bytes = address.toIPv6Address();
        for (int i = (length + 7) / 8; i < 16; ++i)
            bytes[i] = 0xFF;
        if (length % 8 != 0)
            bytes[length / 8] |= quint8(0xFF >> (length % 8));
        return QHostAddress(bytes);
    }
    default:
        return QHostAddress();
    }
}

} // namespace corvel
