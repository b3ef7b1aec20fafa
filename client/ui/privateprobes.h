#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "client/ui/clientbuild.h"

namespace corvel {

// Developer probes: with exactly one of these options as the only argument
// the client answers one compact JSON line on standard output and exits,
// without starting. They exist only in a build with acceptance hooks; with
// any other argument they are ordinary (unknown) options.
enum class PrivateProbe { CheckoutEnvironment, OwnedTapCancelPrepare, ServiceReady };

inline const QString kCheckoutEnvironmentProbe = QStringLiteral("--ky-private-checkout-environment");
inline const QString kOwnedTapCancelPrepareProbe = QStringLiteral("--ky-private-owned-tap-cancel-prepare");
inline const QString kServiceReadyProbe = QStringLiteral("--ky-private-service-ready");

// Exit code of the service-ready probe when no paired service answers.
constexpr int kServiceNotReadyExitCode = 73;

// Which probe the raw command line asks for; the option must match byte for byte.
std::optional<PrivateProbe> privateProbeFor(int argc, const char *const *argv, const ClientBuild &build);

QString checkoutEnvironmentLine(const QString &status);
QString serviceReadyLine(bool ready);
QString ownedTapCancelPrepareLine(bool passed, bool cancelDuringPreparing, bool cleanupConfirmed);

// The environment variables through which the tests set the cancel probe's
// waits for the service's answers and for the cleanup, and the time to its
// cancel (milliseconds).
inline constexpr char kCancelProbeReplyWaitVariable[] = "KY_TEST_CANCEL_PROBE_REPLY_MS";
inline constexpr char kCancelProbeCleanupWaitVariable[] = "KY_TEST_CANCEL_PROBE_CLEANUP_MS";
inline constexpr char kCancelProbeCancelAfterVariable[] = "KY_TEST_CANCEL_PROBE_CANCEL_MS";

// Runs the probe the command line asks for and returns its exit code;
// nothing when the command line is no probe.
std::optional<int> runPrivateProbe(int argc, char **argv, const ClientBuild &build);

} // namespace corvel
