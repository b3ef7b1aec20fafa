/*
 * Gives each outbound of a core configuration a socket mark and makes one routing rule per
 * interface that the outbounds name. apply() works on a copy of the outbounds, collecting the
 * distinct interfaces, then sets the rules, and writes the marked outbounds into the configuration
 * as its last step. clear() goes through the whole mark range, so it needs no memory of what
 * apply() made.
 */
#include "service/xray/coresocketroutes.h"

#include <QDebug>
#include <QJsonArray>
#include <QList>

#include "platform/network/ownsocketmark.h"
#include "platform/network/policyroutes.h"
#include "platform/network/routetable.h"

namespace corvel {

namespace {

QString interfaceNameOf(const QJsonObject &outbound)
{
    return outbound.value(QLatin1String("streamSettings"))
        .toObject()
        .value(QLatin1String("sockopt"))
        .toObject()
        .value(QLatin1String("interface"))
        .toString();
}

void setMark(QJsonObject &outbound, quint32 mark)
{
    // toObject() returns copies, so each level is changed and put back from the inside out; other
    // socket options stay as they were.
    QJsonObject stream = outbound.value(QLatin1String("streamSettings")).toObject();
    QJsonObject sockopt = stream.value(QLatin1String("sockopt")).toObject();
    sockopt.insert(QStringLiteral("mark"), qint64(mark));
    stream.insert(QStringLiteral("sockopt"), sockopt);
    outbound.insert(QStringLiteral("streamSettings"), stream);
}

} // namespace

bool CoreSocketRoutes::apply(QJsonObject &config, const Interface &uplink,
                             const std::function<Interface(const QString &name)> &named)
{
    // Routing mark n + 1 for the n-th distinct interface; the uplink's is 1.
    QList<QString> names { QString() };
    QList<Interface> interfaces { uplink };
    QJsonArray outbounds = config.value(QLatin1String("outbounds")).toArray();
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        QJsonObject outbound = outbounds.at(i).toObject();
        const QString name = interfaceNameOf(outbound);
        // An outbound without an interface has the empty name and finds slot 0, the uplink. Names
        // "", "a", "", "b" give slots 0, 1, 0, 2 and so routing marks 1, 2, 1, 3.
        qsizetype slot = names.indexOf(name);
        if (slot < 0) {
            if (names.size() >= policy_routes::kMaxRoutingMarks)
                return false;
            names << name;
            interfaces << named(name);
            slot = names.size() - 1;
        }
        setMark(outbound, ownSocketMark(quint16(slot + 1)));
        outbounds[i] = outbound;
    }
    for (qsizetype slot = 0; slot < interfaces.size(); ++slot) {
        const Interface &target = interfaces.at(slot);
        if (target.index == 0) {
            // Takes back the rules made for earlier slots; config is still unmarked at this point.
            clear();
            return false;
        }
        if (const platform::Status routed = m_routes.routeMarkedSockets(quint16(slot + 1), target.index, target.gateway);
            !routed) {
            qWarning().noquote() << "[xray] core socket route not set:" << QString::fromStdString(routed.failure().text());
            clear();
            return false;
        }
    }
    config.insert(QStringLiteral("outbounds"), outbounds);
    return true;
}

bool CoreSocketRoutes::clear()
{
    bool cleared = true;
    // Goes on after a failure, so that one stuck rule does not keep the others in place.
    for (quint16 mark = 1; mark <= policy_routes::kMaxRoutingMarks; ++mark) {
        const platform::Status unrouted = m_routes.unrouteMarkedSockets(mark);
        if (!unrouted)
            qWarning().noquote() << "[xray] core socket route not removed:" << QString::fromStdString(unrouted.failure().text());
        cleared = unrouted.ok() && cleared;
    }
    return cleared;
}

} // namespace corvel
