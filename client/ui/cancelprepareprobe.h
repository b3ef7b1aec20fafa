#pragma once

#include <QString>

#include <functional>

namespace corvel {

class OpenVpnProtocol;

// The developer acceptance check that a release cancels the owned adapter's
// preparation cleanly: it asks the service for the adapter's state, starts
// an OpenVPN preparation, stops it while it is Preparing, waits for the
// cleanup and asks the service again. It never starts a tunnel and never
// touches an account.
class CancelPrepareProbe
{
public:
    // How long each question to the service may take, how long the cleanup
    // after the cancel may stay pending, and when the cancel comes; tests
    // change them.
    struct Waits
    {
        int serviceReplyMs = 15000;
        int cleanupMs = 20000;
        int cancelAfterMs = 100;
    };

    // Exit codes of the runs that end without an answer line.
    static constexpr int kAnotherInstanceRunning = 75;
    static constexpr int kNoService = 73;
    static constexpr int kNoStateAnswer = 76;
    static constexpr int kAdapterNotFree = 77;
    // A run that printed its line and did not pass.
    static constexpr int kNotPassed = 78;

    struct Result
    {
        bool fired = false;
        bool cancelDuringPreparing = false;
        bool prepareFailed = false;
        bool cleanupConfirmed = false;

        bool passed() const { return fired && cancelDuringPreparing && prepareFailed && cleanupConfirmed; }
    };

    explicit CancelPrepareProbe(const Waits &waits) : m_waits(waits) {}

    // Runs the check in a core application that already exists; hands the
    // answer line to print when the check could run, and returns the exit code.
    int run(const std::function<void(const QString &)> &print);

private:
    Result cancelPreparation(OpenVpnProtocol *openVpn) const;

    Waits m_waits;
};

} // namespace corvel
