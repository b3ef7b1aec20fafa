/*
 * Turns control messages into bytes and back, in two layers. A message is an ordered list of items
 * that encode() writes out recursively and decode() rebuilds with a stack of open sections; a
 * packet puts a type byte and, for some types, a name in front of that. frame() and parse() ask
 * the same hasName() and hasMessage(), so both directions agree on the layout. Bad input gives
 * null when reading and an empty byte array when writing, without a partial result.
 */
#include "platform/strongswan/vicimessage.h"

#include <QtEndian>

namespace corvel::platform {

namespace {

// These numbers are the tag bytes of the encoding itself, written by encode() and matched by
// decode(), so they cannot be renumbered.
enum Element : quint8 {
    SectionStart = 1,
    SectionEnd = 2,
    KeyValue = 3,
    ListStart = 4,
    ListItem = 5,
    ListEnd = 6,
};

// A name's length travels in one byte and a value's in two, which sets these limits.
constexpr int kMaxName = 255;
constexpr int kMaxValue = 65535;

// A cursor that checks the bounds of each read. A failed read may already have consumed the length
// bytes, so the caller has to give up rather than try again. It keeps a reference, so the bytes
// must outlive it.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    std::optional<quint8> byte()
    {
        if (atEnd())
            return std::nullopt;
        return quint8(m_bytes.at(m_pos++));
    }
    std::optional<QByteArray> take(qsizetype count)
    {
        // Compared with what is left, so a length that runs past the end is refused before
        // anything is copied.
        if (count > m_bytes.size() - m_pos)
            return std::nullopt;
        QByteArray result = m_bytes.mid(m_pos, count);
        m_pos += count;
        return result;
    }
    std::optional<QByteArray> name()
    {
        const std::optional<quint8> length = byte();
        // A zero length is refused here, just as encode() refuses an empty name. Values may be
        // empty.
        if (!length || *length == 0)
            return std::nullopt;
        return take(*length);
    }
    std::optional<QByteArray> value()
    {
        const std::optional<quint8> high = byte();
        const std::optional<quint8> low = byte();
        if (!high || !low)
            return std::nullopt;
        // High byte first: the bytes 1 and 2 mean a length of 258.
        return take((qsizetype(*high) << 8) | *low);
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// The length is cut to one byte, so callers check for 1 to 255 first; 256 would be written as 0.
void putName(QByteArray &out, const QByteArray &name)
{
    out.append(char(quint8(name.size())));
    out.append(name);
}

void putValue(QByteArray &out, const QByteArray &value)
{
    out.append(char(quint8(value.size() >> 8)));
    out.append(char(quint8(value.size() & 0xff)));
    out.append(value);
}

} // namespace

// One entry of a message; kind tells which of the other fields counts. Copies of a message share
// the section behind the pointer, which works because a section is not changed once added.
struct ViciMessage::Item
{
    enum Kind { Value, List, Section } kind = Value;
    QByteArray name;
    QByteArray value;
    QList<QByteArray> values;
    std::shared_ptr<ViciMessage> section;

    friend bool operator==(const Item &a, const Item &b)
    {
        if (a.kind != b.kind || a.name != b.name || a.value != b.value || a.values != b.values)
            return false;
        // Sections are compared by content, not by pointer, and only once both are known to exist.
        if (!a.section || !b.section)
            return !a.section && !b.section;
        return *a.section == *b.section;
    }
};

// Defaulted here rather than in the header because the list of items needs the complete Item,
// which the header only declares.
ViciMessage::ViciMessage() = default;
ViciMessage::ViciMessage(const ViciMessage &other) = default;
ViciMessage &ViciMessage::operator=(const ViciMessage &other) = default;
ViciMessage::ViciMessage(ViciMessage &&) noexcept = default;
ViciMessage &ViciMessage::operator=(ViciMessage &&) noexcept = default;
ViciMessage::~ViciMessage() = default;

ViciMessage &ViciMessage::add(const QByteArray &key, const QByteArray &value)
{
    m_items.append({ Item::Value, key, value, {}, nullptr });
    return *this;
}

ViciMessage &ViciMessage::addList(const QByteArray &name, const QList<QByteArray> &values)
{
    m_items.append({ Item::List, name, {}, values, nullptr });
    return *this;
}

ViciMessage &ViciMessage::addSection(const QByteArray &name, const ViciMessage &section)
{
    // Stores a copy, so later changes to the caller's section do not reach this message.
    m_items.append({ Item::Section, name, {}, {}, std::make_shared<ViciMessage>(section) });
    return *this;
}

std::optional<QByteArray> ViciMessage::value(const QByteArray &key) const
{
    for (const Item &item : m_items) {
        // The kind is compared too, so a list or section of the same name does not hide the value.
        if (item.kind == Item::Value && item.name == key)
            return item.value;
    }
    return std::nullopt;
}

std::optional<QList<QByteArray>> ViciMessage::list(const QByteArray &name) const
{
    for (const Item &item : m_items) {
        if (item.kind == Item::List && item.name == name)
            return item.values;
    }
    return std::nullopt;
}

// The pointer belongs to the message's item: don't keep it longer than the message.
const ViciMessage *ViciMessage::section(const QByteArray &name) const
{
    for (const Item &item : m_items) {
        if (item.kind == Item::Section && item.name == name)
            return item.section.get();
    }
    return nullptr;
}

QList<QByteArray> ViciMessage::sectionNames() const
{
    QList<QByteArray> names;
    for (const Item &item : m_items) {
        if (item.kind == Item::Section)
            names << item.name;
    }
    return names;
}

bool ViciMessage::isEmpty() const
{
    return m_items.isEmpty();
}

bool operator==(const ViciMessage &a, const ViciMessage &b)
{
    // Order counts: the same entries added in another order make a different message.
    return a.m_items == b.m_items;
}

// Names and values longer than the protocol's fields cannot be sent; the
// caller builds only short ones, and an oversized one makes the whole
// encoding empty rather than a truncated message.
QByteArray ViciMessage::encode() const
{
    QByteArray out;
    for (const Item &item : m_items) {
        if (item.name.isEmpty() || item.name.size() > kMaxName)
            return {};
        switch (item.kind) {
        case Item::Value:
            if (item.value.size() > kMaxValue)
                return {};
            // Key "a" with value "yes" becomes 3, 1, 'a', 0, 3, 'y', 'e', 's'.
            out.append(char(KeyValue));
            putName(out, item.name);
            putValue(out, item.value);
            break;
        case Item::List:
            out.append(char(ListStart));
            putName(out, item.name);
            for (const QByteArray &value : item.values) {
                if (value.size() > kMaxValue)
                    return {};
                out.append(char(ListItem));
                putValue(out, value);
            }
            out.append(char(ListEnd));
            break;
        case Item::Section: {
            const QByteArray inner = item.section->encode();
            // An empty section rightly encodes to nothing, so empty bytes mean failure only when
            // the section has items.
            if (inner.isEmpty() && !item.section->isEmpty())
                return {};
            out.append(char(SectionStart));
            putName(out, item.name);
            out.append(inner);
            out.append(char(SectionEnd));
            break;
        }
        }
    }
    return out;
}

std::optional<ViciMessage> ViciMessage::decode(const QByteArray &bytes)
{
    if (bytes.size() > ViciPacket::kMaxSize)
        return std::nullopt;
    Reader reader(bytes);
    // The open sections, innermost last; the root stays at the bottom.
    QList<std::pair<QByteArray, ViciMessage>> open;
    // The root has no name and is never added to a parent; it collects the top-level items.
    open.append({ QByteArray(), ViciMessage() });
    while (!reader.atEnd()) {
        const quint8 element = *reader.byte();
        switch (element) {
        case SectionStart: {
            const std::optional<QByteArray> name = reader.name();
            // The root counts in the size: with 16 sections open the size is 17, so a 17th nested
            // section is refused.
            if (!name || open.size() > ViciPacket::kMaxDepth)
                return std::nullopt;
            open.append({ *name, ViciMessage() });
            break;
        }
        case SectionEnd: {
            // Only the root is left, so this end has no matching start.
            if (open.size() < 2)
                return std::nullopt;
            auto [name, section] = open.takeLast();
            // A section joins its parent only when it closes. Order is still kept, since
            // everything read in between went into the section itself.
            open.last().second.addSection(name, section);
            break;
        }
        case KeyValue: {
            const std::optional<QByteArray> name = reader.name();
            const std::optional<QByteArray> value = name ? reader.value() : std::nullopt;
            if (!value)
                return std::nullopt;
            open.last().second.add(*name, *value);
            break;
        }
        case ListStart: {
            const std::optional<QByteArray> name = reader.name();
            if (!name)
                return std::nullopt;
            QList<QByteArray> values;
            // Only items may stand between a list's start and end; any other element, or the end
            // of the bytes, refuses the whole message.
            for (;;) {
                const std::optional<quint8> next = reader.byte();
                if (!next)
                    return std::nullopt;
                if (*next == ListEnd)
                    break;
                if (*next != ListItem)
                    return std::nullopt;
                const std::optional<QByteArray> value = reader.value();
                if (!value)
                    return std::nullopt;
                values << *value;
            }
            open.last().second.addList(*name, values);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // More than the root means a section was never closed. Empty input skips the loop and gives an
    // empty message.
    if (open.size() != 1)
        return std::nullopt;
    return open.takeFirst().second;
}

bool ViciPacket::hasName(Type type)
{
    return type == CommandRequest || type == EventRegister || type == EventUnregister || type == Event;
}

bool ViciPacket::hasMessage(Type type)
{
    return type == CommandRequest || type == CommandResponse || type == Event;
}

QByteArray ViciPacket::frame() const
{
    QByteArray body;
    body.append(char(type));
    if (hasName(type)) {
        if (name.isEmpty() || name.size() > kMaxName)
            return {};
        putName(body, name);
    }
    if (hasMessage(type)) {
        const QByteArray encoded = message.encode();
        // As with sections, empty bytes are an error only if the message holds something.
        if (encoded.isEmpty() && !message.isEmpty())
            return {};
        body.append(encoded);
    }
    if (body.size() > kMaxSize)
        return {};
    // The prefix counts the body without its own four bytes: registering for event "log" has a
    // body of 1 + 1 + 3 = 5 bytes, so 0, 0, 0, 5 precedes it.
    QByteArray out(4, '\0');
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

std::optional<ViciPacket> ViciPacket::parse(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxSize)
        return std::nullopt;
    const quint8 type = quint8(bytes.at(0));
    // The types run from 0 to 7 without a gap, so this one comparison makes the cast below valid.
    if (type > Event)
        return std::nullopt;
    ViciPacket packet;
    packet.type = Type(type);
    qsizetype pos = 1;
    if (hasName(packet.type)) {
        if (bytes.size() < 2)
            return std::nullopt;
        const int length = quint8(bytes.at(1));
        if (length == 0 || bytes.size() < 2 + length)
            return std::nullopt;
        packet.name = bytes.mid(2, length);
        // The message starts after the type, the length byte and the name: at 5 for the name
        // "log".
        pos = 2 + length;
    }
    const QByteArray rest = bytes.mid(pos);
    // Types without a message must end here; extra bytes make the packet malformed.
    if (!hasMessage(packet.type))
        return rest.isEmpty() ? std::optional<ViciPacket>(packet) : std::nullopt;
    std::optional<ViciMessage> message = ViciMessage::decode(rest);
    if (!message)
        return std::nullopt;
    packet.message = std::move(*message);
    return packet;
}

} // namespace corvel::platform
