#pragma once

// Reading and writing helpers shared by the configuration value types. They
// implement the one rule every type follows: readers never fail (missing keys
// and wrong JSON types give defaults), writers leave out what is empty.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>

namespace corvel::jsonfield {

// A text member of a value type bound to its JSON key, so that one table
// drives the reader, the writer and the comparison of a type.
template<typename S>
struct TextKey
{
    const char *key;
    QString S::*field;
};

inline QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

inline void putText(QJsonObject &object, const char *key, const QString &value)
{
    if (!value.isEmpty())
        object.insert(QLatin1String(key), value);
}

inline void putPositive(QJsonObject &object, const char *key, int value)
{
    if (value > 0)
        object.insert(QLatin1String(key), value);
}

inline void putTrue(QJsonObject &object, const char *key, bool value)
{
    if (value)
        object.insert(QLatin1String(key), true);
}

template<typename S, std::size_t N>
void readTexts(S &target, const QJsonObject &object, const std::array<TextKey<S>, N> &keys)
{
    for (const auto &k : keys)
        target.*(k.field) = text(object, k.key);
}

template<typename S, std::size_t N>
void writeTexts(const S &source, QJsonObject &object, const std::array<TextKey<S>, N> &keys)
{
    for (const auto &k : keys)
        putText(object, k.key, source.*(k.field));
}

// A value type made of texts only, read or written by its key table.
template<typename S, std::size_t N>
S fromTexts(const QJsonObject &object, const std::array<TextKey<S>, N> &keys)
{
    S value;
    readTexts(value, object, keys);
    return value;
}

template<typename S, std::size_t N>
QJsonObject toTexts(const S &value, const std::array<TextKey<S>, N> &keys)
{
    QJsonObject object;
    writeTexts(value, object, keys);
    return object;
}

template<typename S, std::size_t N>
bool equalTexts(const S &a, const S &b, const std::array<TextKey<S>, N> &keys)
{
    for (const auto &k : keys) {
        if (a.*(k.field) != b.*(k.field))
            return false;
    }
    return true;
}

// Every element as its text; a non-string element gives an empty text, which
// is kept or dropped as the caller asks.
QStringList readStringList(const QJsonValue &value, bool dropEmpty);
void putStringList(QJsonObject &object, const char *key, const QStringList &list);

// The object held as JSON text; nothing for an empty, unparsable or
// non-object text.
std::optional<QJsonObject> parseObject(const QString &text);
std::optional<QJsonObject> parseObject(const QByteArray &utf8);
QString compactText(const QJsonObject &object);

// The optional client part of a VPN protocol, kept as compact JSON text under
// "last_config" inside the protocol's own object.
inline constexpr char kLastConfigKey[] = "last_config";

template<typename Client>
std::optional<Client> readClientPart(const QJsonObject &protocolObject)
{
    if (const auto object = parseObject(text(protocolObject, kLastConfigKey)))
        return Client::fromJson(*object);
    return std::nullopt;
}

template<typename Client>
void writeClientPart(QJsonObject &protocolObject, const std::optional<Client> &client)
{
    if (client)
        protocolObject.insert(QLatin1String(kLastConfigKey), compactText(client->toJson()));
}

} // namespace corvel::jsonfield
