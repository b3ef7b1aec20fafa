#pragma once

#include <QHostAddress>
#include <QString>

namespace corvel {

// An IP address with a prefix length, written like 10.0.0.0/8 or ::/0.
class CidrAddress
{
public:
    // What a text that holds no "/" and no address keeps as its length.
    static constexpr int kUnparsedPlainLength = 999999;

    CidrAddress() : CidrAddress(QHostAddress()) { }
    // "a.b.c.d", "x::y": the full prefix. "net/n" or "a.b.c.d/mask": the
    // network with its host bits cleared. A text with "/" that is no subnet
    // gives the null address with -1; one without gives the null address
    // with kUnparsedPlainLength.
    explicit CidrAddress(const QString &text);
    // 32 for IPv4, 128 for anything else, the null address included.
    explicit CidrAddress(const QHostAddress &address);
    // Both used as given, with no check.
    CidrAddress(const QHostAddress &address, int prefixLength) : address(address), prefixLength(prefixLength) { }

    bool operator==(const CidrAddress &other) const
    {
        return address == other.address && prefixLength == other.prefixLength;
    }

    QString toString() const;
    // The highest address of the range; the null address for the null address.
    QHostAddress lastAddress() const;

    QHostAddress address;
    int prefixLength = 0;
};

} // namespace corvel
