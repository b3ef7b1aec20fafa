#pragma once

#include <QStringList>

#include <functional>

#include "client/connection/protocol/vpnprotocol.h"

// A protocol whose steps the test scripts: each step records its name and
// runs the test's function, if any. It can keep its teardown pending and can
// claim to clean up after itself.
class FakeProtocol : public corvel::VpnProtocol
{
    Q_OBJECT
public:
    using Step = std::function<corvel::ErrorCode(FakeProtocol &)>;

    explicit FakeProtocol(const QJsonObject &configuration, QStringList *journal = nullptr)
        : VpnProtocol(configuration), m_journal(journal)
    {
    }

    Step onPrepare;
    Step onStart;
    std::function<void(FakeProtocol &)> onStop;
    bool teardownPending = false;
    // A stop of its own still under way (as one that ended the tunnel itself).
    bool stopping = false;
    bool cleansUpItself = false;
    bool halfDefaultRoutes = false;
    bool flushesDnsOnItsOwn = false;

    corvel::ErrorCode prepare() override { return run("prepare", onPrepare); }
    corvel::ErrorCode start() override { return run("start", onStart); }
    void stop() override
    {
        record("stop");
        if (onStop)
            onStop(*this);
    }
    bool isTeardownPending() const override { return teardownPending; }
    bool isStopping() const override { return stopping; }
    bool stopsAfterFailedStart() const override { return cleansUpItself; }
    bool addsHalfDefaultRoutes() const override { return halfDefaultRoutes; }
    bool flushesDnsItself() const override { return flushesDnsOnItsOwn; }

    void setGateways(const QString &vpnGateway, const QString &routeGateway)
    {
        m_vpnGateway = vpnGateway;
        m_routeGateway = routeGateway;
    }

private:
    void record(const char *step)
    {
        if (m_journal)
            *m_journal << QString::fromLatin1(step);
    }
    corvel::ErrorCode run(const char *step, const Step &function)
    {
        record(step);
        return function ? function(*this) : corvel::ErrorCode::NoError;
    }

    QStringList *m_journal;
};
