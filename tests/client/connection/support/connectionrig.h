#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>

#include <functional>

#include "client/connection/vpnconnection.h"
#include "fakeprotocol.h"
#include "recordingipcservice.h"
#include "settingsfixture.h"

// A connection with scripted protocols, its settings in a temporary store,
// and host look-ups and delayed calls held until the test releases them.
struct ConnectionRig
{
    struct Lookup
    {
        QString host;
        QPointer<QObject> context;
        std::function<void(const QStringList &)> done;
    };
    struct Delayed
    {
        int delayMs = 0;
        QPointer<QObject> context;
        std::function<void()> call;
    };

    SettingsFixture fixture;
    corvel::VpnConnection vpn{&fixture.servers, &fixture.settings};
    QStringList journal;                     // prepare, start, stop of every protocol
    QList<QPointer<FakeProtocol>> protocols; // in the order the factory made them
    QList<corvel::DockerContainer> factoryCalls;
    bool factoryGivesNone = false;
    std::function<void(FakeProtocol &)> configure; // applied to each new protocol
    QList<Lookup> lookups;
    QList<Delayed> delayed;

    ConnectionRig()
    {
        vpn.setProtocolFactory([this](corvel::DockerContainer container, const QJsonObject &configuration) -> corvel::VpnProtocol * {
            factoryCalls << container;
            if (factoryGivesNone)
                return nullptr;
            auto *protocol = new FakeProtocol(configuration, &journal);
            protocol->setGateways(QStringLiteral("10.8.0.1"), QStringLiteral("192.168.1.1"));
            if (configure)
                configure(*protocol);
            protocols << protocol;
            return protocol;
        });
        vpn.setHostLookup([this](const QString &host, QObject *context, std::function<void(const QStringList &)> done) {
            lookups << Lookup{host, context, std::move(done)};
        });
        vpn.setDelayedCall([this](int delayMs, QObject *context, std::function<void()> call) {
            delayed << Delayed{delayMs, context, std::move(call)};
        });
    }

    FakeProtocol *current() const { return protocols.isEmpty() ? nullptr : protocols.last().data(); }

    static QJsonObject request()
    {
        return {{"protocol", "openvpn"}, {"hostName", "203.0.113.5"}, {"dns1", "1.1.1.1"}, {"dns2", "1.0.0.1"}};
    }

    // An accepted connect request, as the controller posts it.
    void connect(corvel::DockerContainer container = corvel::DockerContainer::OpenVpn,
                 const QJsonObject &configuration = request(), const QString &serverId = QString())
    {
        vpn.connectToVpnForIntent(serverId, container, configuration, vpn.takeNewIntent());
    }
};

// The states a spy on a connectionStateChanged signal saw, in order.
inline QList<int> signalledStates(const QSignalSpy &spy)
{
    QList<int> seen;
    for (const QList<QVariant> &arguments : spy)
        seen << arguments.at(0).toInt();
    return seen;
}

// The calls the service received, as "name arg1 arg2" with lists joined by
// commas. Unanswered calls are sequenced behind a waited-for call first.
inline QStringList serviceCalls(const corvel::ipctest::RecordingIpcService &service)
{
    QStringList calls;
    for (const corvel::ipctest::RecordedIpcCall &call : service.calls()) {
        QStringList parts{QString::fromLatin1(call.name())};
        for (const QVariant &argument : call.arguments)
            parts << (argument.metaType() == QMetaType::fromType<QStringList>() ? argument.toStringList().join(',')
                                                                               : argument.toString());
        calls << parts.join(' ');
    }
    return calls;
}
