#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace corvel {

// The schema every answer of the owned adapter tool names.
inline constexpr char kOwnedTapSchema[] = "ky.windows.owned-tap.v1";

// The owned adapter's state as the tool reported it, once validated. Client
// and service read the tool's answer through the same rules: an answer that
// breaks any of them is the invalid record, with every field false or empty.
struct OwnedOpenVpnAdapterState
{
    bool valid = false;
    bool hasOwner = false;
    bool ready = false;
    QString leaseId;
    QString guid;
    // The owned TUN link ("kytapNNNN") OpenVPN is handed; empty until owned.
    QString link;

    bool operator==(const OwnedOpenVpnAdapterState &) const = default;
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", hexadecimal digits in either case.
bool isBracedAdapterGuid(const QString &text);
// 32 lower-case hexadecimal digits.
bool isOwnedAdapterLeaseId(const QString &text);
// "kytap" and four digits: the name of a TUN link the owned adapter tool makes.
bool isOwnedAdapterLinkName(const QString &text);

OwnedOpenVpnAdapterState validateOwnedAdapterReply(const QVariantMap &reply);
// The same rules under the name the client's protocol reads them by.
inline OwnedOpenVpnAdapterState parseOwnedAdapterState(const QVariantMap &reply)
{
    return validateOwnedAdapterReply(reply);
}

// The adapter's GUID when the answer says it is ready, else empty: the form
// the backend's calls name the adapter in.
QString readyOwnedAdapterGuid(const QJsonObject &reply);
// The adapter's link when the answer says it is ready, else empty.
QString readyOwnedAdapterLink(const QJsonObject &reply);

} // namespace corvel
