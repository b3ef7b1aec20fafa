/*
 * Reads and writes an account's port and credentials through one key table, so both directions use
 * the same JSON names; the port is handled as text like the other two.
 */
#include "common/model/proxyaccountsettings.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

const std::array<jsonfield::TextKey<ProxyAccountSettings>, 3> kAccountKeys = {{
    {"port", &ProxyAccountSettings::port},
    {"userName", &ProxyAccountSettings::userName},
    {"password", &ProxyAccountSettings::password},
}};

} // namespace

void ProxyAccountSettings::readAccount(const QJsonObject &object)
{
    jsonfield::readTexts(*this, object, kAccountKeys);
}

QJsonObject ProxyAccountSettings::accountToJson() const
{
    return jsonfield::toTexts(*this, kAccountKeys);
}

} // namespace corvel
