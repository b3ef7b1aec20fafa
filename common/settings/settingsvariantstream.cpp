#include "common/settings/settingsvariantstream.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace corvel {

namespace {

// The Qt 4 type ids the walk follows; Qt 6 gives these types the same ids.
enum StreamedType : quint32 {
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Char = 7,
    Map = 8,
    List = 9,
    String = 10,
    StringList = 11,
    ByteArray = 12,
};

constexpr quint32 kNullLength = 0xffffffff;
constexpr int kMaxDepth = 32;
// The fewest bytes an element of each container takes when it is read whole:
// a text's length; a value's type id; a map entry's key length and value type.
constexpr qsizetype kLeastText = 4;
constexpr qsizetype kLeastValue = 4;
constexpr qsizetype kLeastMapEntry = kLeastText + kLeastValue;

// Follows the bytes as QDataStream reads them, without making a value: where
// each read ends and whether the stream's status is still good. QDataStream
// reads on after a failure (only containers look at the status, and each
// starts with a good one and keeps a bad one it met), and a read that runs
// out takes the bytes left. A count or length beyond the bytes left is
// lowered to the least that still runs out: QDataStream then fails at the
// same element, without first making room for all of them.
class VariantStreamWalk
{
public:
    explicit VariantStreamWalk(QByteArray &stream) : m_stream(stream) { }

    // False for a type not followed here: what QDataStream would make of it
    // is not known in advance.
    bool variant(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        switch (readNumber()) {
        // A Qt 4 stream writes an empty text after an invalid value.
        case Invalid: text(); return true;
        case Bool: skip(1); return true;
        case Char: skip(2); return true;
        case Int:
        case UInt: skip(4); return true;
        case LongLong:
        case ULongLong:
        case Double: skip(8); return true;
        case String: text(); return true;
        case ByteArray: bytes(); return true;
        case StringList: return container(depth, kLeastText, &VariantStreamWalk::textElement);
        case List: return container(depth, kLeastValue, &VariantStreamWalk::variant);
        case Map: return container(depth, kLeastMapEntry, &VariantStreamWalk::mapEntry);
        default: return false;
        }
    }

    bool overstated() const { return m_overstated; }

private:
    using Element = bool (VariantStreamWalk::*)(int depth);

    qsizetype left() const { return m_stream.size() - m_position; }

    void skip(qsizetype count)
    {
        if (count > left()) {
            m_position = m_stream.size();
            m_good = false;
            return;
        }
        m_position += count;
    }

    // A big-endian quint32; 0 when the bytes run out.
    quint32 readNumber()
    {
        if (left() < 4) {
            skip(4);
            return 0;
        }
        const quint32 number = qFromBigEndian<quint32>(m_stream.constData() + m_position);
        m_position += 4;
        return number;
    }

    void lower(qsizetype at, quint32 number)
    {
        qToBigEndian<quint32>(number, m_stream.data() + at);
        m_overstated = true;
    }

    // UTF-16 in a byte length: an odd length is refused before any byte of
    // the text is read.
    void text()
    {
        const qsizetype at = m_position;
        const quint32 length = readNumber();
        if (length == kNullLength || length == 0)
            return;
        if (length % 2) {
            m_good = false;
            return;
        }
        if (qsizetype(length) > left()) {
            const quint32 least = quint32((left() + 2) & ~qsizetype(1));
            if (least < length)
                lower(at, least);
        }
        skip(length);
    }

    void bytes()
    {
        const qsizetype at = m_position;
        const quint32 length = readNumber();
        if (length == kNullLength)
            return;
        if (qsizetype(length) > left() + 1)
            lower(at, quint32(left() + 1));
        skip(length);
    }

    bool textElement(int)
    {
        text();
        return true;
    }

    // The value is read even when the key failed.
    bool mapEntry(int depth)
    {
        text();
        return variant(depth);
    }

    bool container(int depth, qsizetype leastElement, Element element)
    {
        const bool wasGood = m_good;
        m_good = true;
        const qsizetype at = m_position;
        quint32 count = readNumber();
        const qsizetype most = left() / leastElement;
        if (qsizetype(count) > most + 1) {
            count = quint32(most + 1);
            lower(at, count);
        }
        bool followed = true;
        for (quint32 n = 0; n < count && followed && m_good; ++n)
            followed = (this->*element)(depth + 1);
        m_good = m_good && wasGood;
        return followed;
    }

    QByteArray &m_stream;
    qsizetype m_position = 0;
    bool m_good = true;
    bool m_overstated = false;
};

} // namespace

std::optional<SettingsVariant> readSettingsVariant(QByteArray stream)
{
    VariantStreamWalk walk(stream);
    if (!walk.variant(0))
        return std::nullopt;
    QDataStream reader(&stream, QIODevice::ReadOnly);
    reader.setVersion(QDataStream::Qt_4_0);
    SettingsVariant result;
    reader >> result.value;
    result.overstated = walk.overstated();
    return result;
}

} // namespace corvel
