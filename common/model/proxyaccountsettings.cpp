#include "common/model/proxyaccountsettings.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using A = ProxyAccountSettings;
const std::array<jsonfield::TextKey<A>, 3> kKeys = {{
    {"port", &A::port},
    {"userName", &A::userName},
    {"password", &A::password},
}};

} // namespace

void ProxyAccountSettings::readAccount(const QJsonObject &object)
{
    jsonfield::readTexts(*this, object, kKeys);
}

QJsonObject ProxyAccountSettings::accountToJson() const
{
    return jsonfield::toTexts(*this, kKeys);
}

} // namespace corvel
