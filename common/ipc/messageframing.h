#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

namespace corvel {

// The bounds of a message on the service's pipes, after its length: each
// lies well above the largest message the client sends there (a list of
// 100,000 ranges, text sent as UTF-16, is under 4 MiB on the main pipe; a
// program number and a short argument list on a process pipe).
inline constexpr quint32 kMaxMainMessageBytes = 4u * 1024 * 1024;
inline constexpr quint32 kMaxProcessMessageBytes = 1024u * 1024;

// The most addresses one route list call carries: the service keeps no
// more routes than that, and closes a connection that sends a longer list.
inline constexpr qsizetype kMaxRoutesPerCall = 16384;

// A message's length field: four bytes, least significant first.
inline constexpr qsizetype kLengthFieldBytes = sizeof(quint32);
inline quint32 messageLength(const char *field)
{
    return qFromLittleEndian<quint32>(field);
}
// Writes into the length field of a whole message (its first four bytes)
// the length of what follows it.
inline void setMessageLength(QByteArray &message)
{
    qToLittleEndian(quint32(message.size() - kLengthFieldBytes), message.data());
}

// Follows a stream of messages as the remote-object protocol frames them on
// the local sockets: each a length (32 bits, least significant byte first,
// as its stream writes numbers) and that many bytes. It keeps no byte, only
// where the stream stands.
class MessageFraming
{
public:
    // Takes bytes of at most one part (what is left of a length, or of a
    // message after its length): how many it took, at least one when size
    // is not 0.
    qint64 advance(const char *bytes, qint64 size);

    // Between two messages.
    bool atBoundary() const { return lengthBytes == 0 && bodyLeft == 0; }
    // Inside a length that has not come whole yet.
    bool inLength() const { return lengthBytes > 0; }
    // True right after the last byte of a length was taken; length() is then
    // the message's, and atBoundary() already true when it is 0.
    bool lengthJustRead() const { return justRead; }
    quint32 length() const { return lastLength; }
    // How many bytes are left of the part under way: of the length, or of
    // the message. 0 between messages.
    qint64 partLeft() const;

private:
    int lengthBytes = 0;
    quint32 partialLength = 0;
    quint32 bodyLeft = 0;
    quint32 lastLength = 0;
    bool justRead = false;
};

} // namespace corvel
