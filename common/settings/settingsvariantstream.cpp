#include "common/settings/settingsvariantstream.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace corvel {

namespace {

// The Qt 4 type ids the walk follows; Qt 6 gives the first of these the
// same ids, and the later ones (Qt 4 had none of them) 97 less.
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
    DateTime = 16,
    JsonObject = 143,
    JsonArray = 144,
    JsonDocument = 145,
    Nullptr = 148,
};

// The time specs a date and time is written with: local, UTC, and an offset
// from UTC that follows as a number.
constexpr qint8 kLastFollowedTimeSpec = 2;
constexpr qint8 kOffsetFromUtc = 2;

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

    // The Qt 5.6 form: a type id, a null flag and a date and time, nothing
    // else (QSettings writes no other type in it).
    bool dateTime()
    {
        if (readNumber() != DateTime)
            return false;
        skip(1);
        // The day and the time of day.
        skip(8 + 4);
        const qint8 spec = qint8(readByte());
        if (spec < 0 || spec > kLastFollowedTimeSpec)
            return false;
        if (spec == kOffsetFromUtc)
            skip(4);
        return true;
    }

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
        case Nullptr: return true;
        // JSON text in a byte array, which QDataStream parses after reading it.
        case JsonObject:
        case JsonArray:
        case JsonDocument: bytes(); return true;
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

    // 0 when the bytes run out.
    quint8 readByte()
    {
        if (left() < 1) {
            skip(1);
            return 0;
        }
        return quint8(m_stream.at(m_position++));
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

// Follows the stream, lowering what it overstates; false for what is not
// followed.
bool walkSettingsVariant(QByteArray &stream, SettingsVariantForm form, bool *overstated)
{
    VariantStreamWalk walk(stream);
    const bool followed = form == SettingsVariantForm::DateTime ? walk.dateTime() : walk.variant(0);
    *overstated = walk.overstated();
    return followed;
}

} // namespace

std::optional<SettingsVariant> readSettingsVariant(QByteArray stream, SettingsVariantForm form)
{
    SettingsVariant result;
    if (!walkSettingsVariant(stream, form, &result.overstated))
        return std::nullopt;
    QDataStream reader(&stream, QIODevice::ReadOnly);
    reader.setVersion(form == SettingsVariantForm::DateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
    reader >> result.value;
    return result;
}

bool isBoundedSettingsVariant(QByteArray stream, SettingsVariantForm form)
{
    bool overstated = false;
    return walkSettingsVariant(stream, form, &overstated) && !overstated;
}

std::optional<SettingsVariantText> settingsVariantText(QStringView text)
{
    if (!text.endsWith(u')'))
        return std::nullopt;
    for (const auto &[start, form] : {std::pair(QLatin1StringView("@Variant("), SettingsVariantForm::Variant),
                                      std::pair(QLatin1StringView("@DateTime("), SettingsVariantForm::DateTime)}) {
        if (text.startsWith(start))
            return SettingsVariantText{form, text.sliced(start.size()).toLatin1()};
    }
    return std::nullopt;
}

} // namespace corvel
