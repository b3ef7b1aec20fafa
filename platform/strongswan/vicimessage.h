#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvel::platform {

// One message of charon's control protocol: an ordered tree of sections,
// lists of values and key-value pairs. Keys and names are short byte texts,
// values are bytes.
class ViciMessage
{
public:
    struct Item;

    ViciMessage();
    ViciMessage(const ViciMessage &other);
    ViciMessage &operator=(const ViciMessage &other);
    ViciMessage(ViciMessage &&) noexcept;
    ViciMessage &operator=(ViciMessage &&) noexcept;
    ~ViciMessage();

    ViciMessage &add(const QByteArray &key, const QByteArray &value);
    ViciMessage &add(const QByteArray &key, const QString &value) { return add(key, value.toUtf8()); }
    ViciMessage &add(const QByteArray &key, const char *value) { return add(key, QByteArray(value)); }
    ViciMessage &addList(const QByteArray &name, const QList<QByteArray> &values);
    ViciMessage &addSection(const QByteArray &name, const ViciMessage &section);

    // The first value, list or section of that name at this level.
    std::optional<QByteArray> value(const QByteArray &key) const;
    std::optional<QList<QByteArray>> list(const QByteArray &name) const;
    const ViciMessage *section(const QByteArray &name) const;
    // The names of the sections at this level, in order.
    QList<QByteArray> sectionNames() const;
    bool isEmpty() const;

    // charon's answer "success = yes".
    bool succeeded() const { return value("success") == QByteArray("yes"); }
    QString errorMessage() const { return QString::fromUtf8(value("errmsg").value_or(QByteArray())); }

    QByteArray encode() const;
    // Null for anything that is not one well-formed message within the limits.
    static std::optional<ViciMessage> decode(const QByteArray &bytes);

    friend bool operator==(const ViciMessage &a, const ViciMessage &b);

private:
    QList<Item> m_items;
};

// A packet on the socket, without its length prefix.
struct ViciPacket
{
    enum Type : quint8 {
        CommandRequest = 0,
        CommandResponse = 1,
        CommandUnknown = 2,
        EventRegister = 3,
        EventUnregister = 4,
        EventConfirm = 5,
        EventUnknown = 6,
        Event = 7,
    };

    // charon's own limit on one packet.
    static constexpr int kMaxSize = 512 * 1024;
    // How deep sections may nest; charon's configurations need a handful.
    static constexpr int kMaxDepth = 16;

    Type type = CommandRequest;
    // The command or event name; only requests, registrations and events carry one.
    QByteArray name;
    ViciMessage message;

    static bool hasName(Type type);
    static bool hasMessage(Type type);

    // With the four-byte length prefix; empty when it would exceed kMaxSize.
    QByteArray frame() const;
    // The packet after its length prefix; null when malformed.
    static std::optional<ViciPacket> parse(const QByteArray &bytes);
};

} // namespace corvel::platform
