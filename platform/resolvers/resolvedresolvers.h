#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>

#include "platform/resolvers/machineresolvers.h"

namespace corvel {

// systemd-resolved's types on the bus: an address (family, bytes) and a
// routing domain (name, routing only).
struct ResolvedLinkAddress
{
    qint32 family = 0;
    QByteArray address;
};

struct ResolvedLinkDomain
{
    QString name;
    bool routingOnly = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ResolvedLinkAddress &address);
const QDBusArgument &operator>>(const QDBusArgument &argument, ResolvedLinkAddress &address);
QDBusArgument &operator<<(QDBusArgument &argument, const ResolvedLinkDomain &domain);
const QDBusArgument &operator>>(const QDBusArgument &argument, ResolvedLinkDomain &domain);

// The resolvers of a machine where systemd-resolved runs: the link gets the
// servers, the routing domain "~." (every name goes to them) and the default
// route; the revert hands the link back to resolved's own configuration.
class ResolvedResolvers : public MachineResolvers
{
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.resolve1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/resolve1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.resolve1.Manager");

    explicit ResolvedResolvers(const QDBusConnection &bus);

    platform::Status apply(quint32 linkIndex, const QList<QHostAddress> &servers) override;
    platform::Status revert(quint32 linkIndex) override;
    platform::Result<bool> flush() override;
    QString name() const override { return QStringLiteral("systemd-resolved"); }

    // Whether resolved serves on the bus now.
    static bool runsOn(const QDBusConnection &bus);
    static void registerTypes();

private:
    // resolved's refusal names the method and comes in its own words.
    platform::Status call(const QString &method, const QList<QVariant> &arguments);

    QDBusConnection m_bus;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ResolvedLinkAddress)
Q_DECLARE_METATYPE(corvel::ResolvedLinkDomain)
