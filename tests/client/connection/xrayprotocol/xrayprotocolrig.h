/*
 * Builds an Xray protocol object whose surroundings are scripted by plain fields, then reads back
 * the JSON records left in a temporary folder. A test makes a configuration, passes it to the
 * factory method, and steers the run by changing the fields. The callbacks handed to the protocol
 * capture this object's address and read most of those fields when called, so changes take effect
 * mid-run. The rig must therefore stay in place and outlive every protocol made from it.
 */
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "recordingipcservice.h"
#include "tests/client/connection/xray/xrayfixtures.h"
#include "tests/support/sourcepath.h"

// What an Xray start needs around it in a test: the recording service, the
// records folder, a scripted view of the machine's interfaces and a probe
// whose answer the test chooses.
struct XrayProtocolRig
{
    static constexpr int kUplinkIndex = 7;
    static constexpr int kTunnelIndex = 12;

    // Not owned here: it stays null until a test sets it, and the rig neither creates nor deletes
    // it.
    corvel::ipctest::RecordingIpcService *service = nullptr;
    QTemporaryDir records;
    QList<corvel::XrayNetworkView::Interface> interfaces {
        { kUplinkIndex, QStringLiteral("eth0"), true, { QStringLiteral("192.168.1.10") } },
        { kTunnelIndex, QStringLiteral("tun2"), true, { QStringLiteral("10.33.0.2") } },
    };
    int bestRouteIndex = kUplinkIndex;
    // The route from the tunnel's address: its own rule sends it into the tunnel.
    int bestRouteFromTunnelIndex = kTunnelIndex;
    // Copied when a probe starts, so changing it affects the next probe and not one already
    // waiting to answer.
    bool probePasses = true;
    QList<corvel::XrayProtocol::DataPlaneRequest> probeRequests;
    // Paces the liveness watch: each tick ends one of its intervals.
    std::shared_ptr<corvel::LivenessTicker> livenessTicker = std::make_shared<corvel::LivenessTicker>();
    // Whether the far side answers the watch's questions, and how many it was asked.
    bool farSideAnswers = true;
    int questionsAsked = 0;

    corvel::XrayProtocol::Options options()
    {
        corvel::XrayProtocol::Options options;
        // Short waits keep a failing or timed-out path from stalling the test run.
        options.waits = { 5000, 3000, 10, 10, 6000 };
        options.recordsFolder = records.path();
        options.rulesFilePath = sourceFilePath(QStringLiteral("client/connection/xray/ky-routing-rules.json"));
        options.network.interfaces = [this] { return interfaces; };
        options.network.bestRouteInterfaceIndex = [this](const QHostAddress &) { return bestRouteIndex; };
        // The tunnel address is repeated from the interface list above, so the two must change
        // together. With the defaults, that source gives index 12 and any other source gives 7.
        options.network.bestRouteInterfaceIndexFromSource = [this](const QHostAddress &source, const QHostAddress &) {
            return source == QHostAddress(QStringLiteral("10.33.0.2")) ? bestRouteFromTunnelIndex : bestRouteIndex;
        };
        options.probeStarter = [this](QObject *parent, const corvel::XrayProtocol::DataPlaneRequest &request,
                                      corvel::KyConnectivityProbe::Completion completion) {
            probeRequests.append(request);
            auto *probe = new corvel::KyConnectivityProbe(parent, {}, 1000);
            // Answers on the next turn unless the probe was cancelled and deleted by then.
            QTimer::singleShot(0, probe, [completion, passes = probePasses] { completion(passes); });
            return probe;
        };
        options.liveness.ticker = livenessTicker;
        // The answer is delivered synchronously, inside the call that asks. Counting comes first
        // so that code run by the callback already sees this question included.
        options.liveness.question = [this](QObject *, std::function<void(bool)> done) {
            ++questionsAsked;
            done(farSideAnswers);
        };
        return options;
    }

    // The Xray config is embedded as a compact JSON string, not as a nested object. Entries in
    // extra replace whole top-level values: passing splitTunnelType 1 changes only that key, while
    // passing xray_config_data discards the embedded config entirely.
    static QJsonObject runtimeConfiguration(const QJsonObject &xrayConfig, const QJsonObject &extra = {})
    {
        QJsonObject configuration {
            { "hostName", "203.0.113.7" }, { "dns1", "9.9.9.9" }, { "dns2", "149.112.112.112" },
            { "splitTunnelType", 0 },      { "killSwitchOption", "true" },
            { "xray_config_data",
              QJsonObject { { "config", QString::fromUtf8(QJsonDocument(xrayConfig).toJson(QJsonDocument::Compact)) } } },
        };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            configuration.insert(it.key(), it.value());
        return configuration;
    }

    std::unique_ptr<corvel::XrayProtocol> protocol(const QJsonObject &configuration)
    {
        auto made = std::make_unique<corvel::XrayProtocol>(configuration);
        // The ticker pointer is copied here, so a test must tick the existing object; assigning a
        // new one later would not reach this protocol.
        made->setOptions(options());
        return made;
    }

    // A file that is absent, unparsable or has an object at its root gives an empty array, so an
    // empty result alone does not prove that a record was written.
    QJsonArray readArray(const QString &name) const
    {
        QFile file(records.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array() : QJsonArray();
    }
    QJsonObject readObject(const QString &name) const
    {
        QFile file(records.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // Keeps the recorded order and marks unconfirmed stages: a stage "x" with confirmed false
    // becomes "x (false)". A missing or non-boolean confirmed value is marked the same way.
    QStringList shutdownStages() const
    {
        QStringList stages;
        for (const QJsonValue &entry : readArray(QStringLiteral("ky-shutdown-stages.json")))
            stages << entry.toObject().value("stage").toString()
                       + (entry.toObject().value("confirmed").toBool() ? QString() : QStringLiteral(" (false)"));
        return stages;
    }
    // An entry without a phase name still adds an empty string, so the list length matches the
    // recorded array; a missing file gives an empty list.
    QStringList phases(const QString &file = QStringLiteral("ky-startup-last-attempt.json")) const
    {
        QStringList names;
        for (const QJsonValue &entry : readObject(file).value("phases").toArray())
            names << entry.toObject().value("phase").toString();
        return names;
    }
};
