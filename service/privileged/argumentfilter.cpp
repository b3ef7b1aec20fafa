#include "service/privileged/argumentfilter.h"

#include <QDir>
#include <QHash>

#include <functional>

#include "common/openvpn/managementsocketpath.h"
#include "common/ownedadapter/ownedadapterstate.h"
#include "common/tun2socks/socks5proxyurl.h"

namespace corvel {

namespace {

using ValueCheck = std::function<bool(const QString &)>;

// An option whose check is empty is a flag without a value.
struct ArgumentRules
{
    QHash<QString, ValueCheck> options;
    QList<ValueCheck> positionals;
};

bool notEmpty(const QString &value)
{
    return !value.isEmpty();
}

ValueCheck equals(const QString &expected)
{
    return [expected](const QString &value) { return value == expected; };
}

ValueCheck startsWith(const QString &prefix)
{
    return [prefix](const QString &value) { return value.startsWith(prefix); };
}

bool isLoopbackProxy(const QString &value)
{
    return Socks5ProxyUrl::parse(value).has_value();
}

ArgumentRules openVpnRules()
{
    ArgumentRules rules;
    rules.options = {
        { QStringLiteral("--config"), notEmpty },
        { QStringLiteral("--management"), isManagementSocketPath },
        { QStringLiteral("--management-client"), ValueCheck() },
        { QStringLiteral("--dev"), isOwnedAdapterLinkName },
        { QStringLiteral("--dev-type"), equals(QStringLiteral("tun")) },
        { QStringLiteral("--disable-dco"), ValueCheck() },
        { QStringLiteral("--verb"), equals(QStringLiteral("3")) },
        { QStringLiteral("--route-delay"), equals(QStringLiteral("0")) },
    };
    // The socket's kind that follows its path; OpenVPN's TCP form (an
    // address and a port) is not let through.
    rules.positionals = { equals(QStringLiteral("unix")) };
    return rules;
}

ArgumentRules tun2socksRules()
{
    ArgumentRules rules;
    rules.options = {
        { QStringLiteral("-device"), startsWith(QStringLiteral("tun://")) },
        { QStringLiteral("-proxy"), isLoopbackProxy },
    };
    return rules;
}

QStringList filterByRules(const ArgumentRules &rules, const QStringList &arguments)
{
    QStringList kept;
    int usedPositionals = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const auto option = rules.options.constFind(argument);
        if (option != rules.options.constEnd()) {
            const ValueCheck &check = option.value();
            if (!check) {
                kept.append(argument);
            } else if (i + 1 < arguments.size() && check(arguments.at(i + 1))) {
                kept.append(argument);
                kept.append(arguments.at(i + 1));
                ++i;
            }
            // A refused value is looked at again on its own in the next step.
            continue;
        }
        if (usedPositionals < rules.positionals.size() && rules.positionals.at(usedPositionals)(argument)) {
            kept.append(argument);
            ++usedPositionals;
        }
    }
    return kept;
}

// tun2socks dials its proxy at once, with the service's own socket mark: a
// list that names a proxy anywhere but on the loopback is refused as a whole,
// not just that value, so that no tun2socks starts from it at all.
bool namesProxyOffLoopback(const QStringList &arguments)
{
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-proxy") && !isLoopbackProxy(arguments.at(i + 1)))
            return true;
    }
    return false;
}

} // namespace

bool refusesArgumentList(PermittedProcess program, const QStringList &arguments)
{
    return program == PermittedProcess::Tun2Socks && namesProxyOffLoopback(arguments);
}

QStringList sanitizeArguments(PermittedProcess program, const QStringList &arguments)
{
    if (refusesArgumentList(program, arguments))
        return {};
    switch (program) {
    case PermittedProcess::OpenVpn:
        return filterByRules(openVpnRules(), arguments);
    case PermittedProcess::Tun2Socks:
        return filterByRules(tun2socksRules(), arguments);
    case PermittedProcess::WireGuard:
        break;
    }
    return {};
}

} // namespace corvel
