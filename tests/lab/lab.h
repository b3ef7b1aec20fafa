#pragma once

#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "tests/client/ui/support/clientbackend.h"
#include "tests/client/ui/support/tunnellab.h"
#include "tests/service/network/killswitch/uplinkleakcheck.h"
#include "tests/support/process/testprocess.h"
#include "displaybridge.h"
#include "trafficcheck.h"
#include "vlessserver.h"

// The developer's lab: the vendor's backend with a demo account, Debian's
// OpenVPN server and a VLESS server in network namespaces of the run's own,
// the service in its console form with tun2socks and the proxy core, and the
// client's lab build beside it, pointed at that backend. The account's
// locations cover the three roads: OpenVPN, Xray VLESS and the smart mode.
// It runs until the client ends (unless a "client kill" or "client
// expect-end" asked for that),
// "quit" comes on standard input or a signal asks it to stop; then it ends
// what it started. Its other commands play the losses a user did not ask
// for (a tunnel's process killed, a server gone, the service or the client
// ended and started again) and count what leaves by the uplink meanwhile.

class Lab : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The client's observed lines go to standard error as they are, for
        // a test that drives the window.
        bool observe = false;
        // The waits between the window's restore tries (milliseconds,
        // comma-separated), handed to the client's test build; its own
        // when empty.
        QString restoreDelays;
    };

    explicit Lab(Options options);
    ~Lab() override;

    // Empty once every part runs and the client was started, else why not.
    QString start();
    // Stops the client, then every part; the exit code of the lab.
    void stop();
    int exitCode() const { return m_exitCode; }

signals:
    void finished();

private:
    QString startBackend();
    void describeLocations() const;
    QString writeClientSettings() const;
    QString startClient();
    void readClientOutput(QProcess::ProcessChannel channel);
    void onCommand();
    void runCommand(const QList<QByteArray> &words);
    void reportTraffic();
    void reportLeaks();
    void killTunnelProcess(const QString &name);
    void controlServer(const QString &action, const QString &server);
    void controlService(const QString &action);
    void controlClient(const QString &action);
    void controlBackend(const QString &action);
    void reportLeftovers() const;

    Options m_options;
    TunnelLab m_tunnel;
    ClientBackend m_backend;
    VlessServer m_vless;
    TrafficCheck m_traffic{ m_tunnel, EndToEndNetwork::kPeerAddress };
    std::unique_ptr<uplinkleaks::UplinkCounter> m_leaks;
    QTemporaryDir m_user;
    DisplayBridge m_display;
    ky::test::TestProcess m_client;
    QByteArray m_clientLines[2];
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_inputLine;
    bool m_stopping = false;
    // A "client kill", or the end a "client expect-end" announced (the
    // user's quit), ends the client without ending the lab.
    bool m_clientEndExpected = false;
    bool m_clientWatched = false;
    int m_exitCode = 0;
};
