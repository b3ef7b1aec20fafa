/*
 * Holds the IKEv2 settings as plain values: a protocol part that may own a client part. Both
 * convert to and from JSON and compare member by member, and the protocol part is declared to Qt's
 * meta-type system for use in QVariant.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

namespace corvel {

struct Ikev2ClientConfig
{
    QString nativeConfig; // "config"
    QString hostName;
    QString userName;
    QString cert;
    QString password;
    QString clientId;

    static Ikev2ClientConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const Ikev2ClientConfig &, const Ikev2ClientConfig &) = default;
};

struct Ikev2ProtocolConfig
{
    QString hostName;
    bool isThirdPartyConfig = false;
    // A present but all-empty client differs from none: it is written as "{}" and reads back as
    // present.
    std::optional<Ikev2ClientConfig> clientConfig;

    static Ikev2ProtocolConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool hasClientConfig() const { return clientConfig.has_value(); }
    void setClientConfig(const Ikev2ClientConfig &client) { clientConfig = client; }
    void clearClientConfig() { clientConfig.reset(); }

    friend bool operator==(const Ikev2ProtocolConfig &, const Ikev2ProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::Ikev2ProtocolConfig)
