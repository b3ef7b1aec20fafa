#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QVariant>

#include "service/network/control/networkcontrol.h"

namespace corvel {

// A network control that changes nothing on the machine: it records every
// call with its arguments, answers from a script and keeps a ledger of what
// a real one would now hold.
class RecordingNetworkControl : public NetworkControl
{
    Q_OBJECT

public:
    struct Call
    {
        QByteArray name;
        QVariantList arguments;
    };

    // How one operation answers: its result (invalid: the default, true or
    // the number of entries asked for) after a wait spent in a nested event
    // loop, as a real system command keeps the thread busy but serving.
    struct Answer
    {
        QVariant result;
        int delayMs = 0;
    };

    explicit RecordingNetworkControl(QObject *parent = nullptr);

    void setAnswer(const QByteArray &operation, const Answer &answer);
    // A DNS command of the service's own is running; ending it emits
    // ownedDnsCommandFinished.
    void setOwnedDnsCommandRunning(bool running);

    QList<Call> calls() const { return recorded; }
    QList<Call> calls(const QByteArray &operation) const;
    void clearCalls();
    QJsonObject ledger() const;

    int routeAddList(const QString &gateway, const QStringList &ips) override;
    int routeDeleteList(const QString &gateway, const QStringList &ips) override;
    bool clearSavedRoutes() override;
    bool flushDns() override;
    void resetIpStack() override;
    bool createTun(const QString &interfaceName, const QString &addressWithPrefix) override;
    bool deleteTun(const QString &interfaceName) override;
    bool startRoutingIpv6() override;
    bool stopRoutingIpv6() override;
    bool updateResolvers(const QString &interfaceName, const QList<QHostAddress> &resolvers) override;
    bool restoreResolvers() override;
    bool initKillSwitch() override;
    bool disableKillSwitch() override;
    bool releaseKillSwitch() override;
    bool isKillSwitchHeld() const override { return held; }
    bool isStrictKillSwitchEnabled() const override { return strict; }
    bool disableAllTraffic() override;
    bool refreshKillSwitch(bool strict) override;
    bool addKillSwitchAllowedRange(const QStringList &ranges) override;
    bool resetKillSwitchAllowedRange(const QStringList &ranges) override;
    bool enableKillSwitch(const QJsonObject &config, int vpnAdapterIndex) override;
    bool enablePeerTraffic(const QJsonObject &config) override;
    void startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address) override;
    void stopNetworkCheck() override;
    bool ownedDnsCommandRunning() const override { return dnsCommandRunning; }

private:
    // Records the call, spends the scripted delay and gives the scripted
    // result or the default.
    QVariant record(const QByteArray &operation, const QVariantList &arguments, const QVariant &defaultResult);
    bool recordBool(const QByteArray &operation, const QVariantList &arguments);

    QList<Call> recorded;
    QHash<QByteArray, Answer> answers;
    bool dnsCommandRunning = false;

    // The ledger.
    QMap<QString, QSet<QString>> savedRoutes; // gateway -> destinations
    QMap<QString, QStringList> changedResolvers;
    bool ipv6Blocked = false;
    QString killSwitch = QStringLiteral("off"); // off, blockAll, enabled
    // Held from a kill switch's enable until the release, as the real one.
    bool held = false;
    bool strict = false;
    QStringList allowedRanges;
    bool peerTrafficEnabled = false;
    bool networkCheckRunning = false;
};

} // namespace corvel
