// The checkout probe's test build: the same run over a scripted browser
// runtime whose scenario KY_CHECKOUT_PROBE_TEST_SCENARIO names (see
// BrowserScenario). Never shipped.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include "tests/doubles/platform/browser/scriptedbrowserruntime.h"
#include "tools/installer/checkoutprobe.h"
#include "tools/installer/commandarguments.h"
#include "tools/installer/messagepump.h"

namespace {
// Lies outside the codes the tests expect from the probe itself (0, 42 to 46 and 64), so a
// mistyped scenario can't pass for a probe result.
constexpr int scenarioUnreadable = 70;
}

int main(int argc, char *argv[])
{
    using namespace corvel;
    const QList<QByteArray> arguments = installer::commandArguments(argc, argv);
    // Qt sees a made-up argument list holding just a program name; the real arguments reach the
    // probe untouched through the list taken above. QCoreApplication keeps references to both
    // variables, so they must outlive it.
    int applicationArgc = 1;
    char programName[] = "checkout-probe-testbuild";
    char *applicationArgv[] = { programName, nullptr };
    QCoreApplication application(applicationArgc, applicationArgv);

    const std::optional<platform::BrowserScenario> scenario =
        platform::BrowserScenario::parse(qEnvironmentVariable("KY_CHECKOUT_PROBE_TEST_SCENARIO"));
    if (!scenario) {
        std::fputs("checkout-probe-testbuild: unreadable scenario\n", stderr);
        return scenarioUnreadable;
    }
    platform::ScriptedBrowserRuntime runtime(*scenario);
    installer::EventLoopPump pump;
    QFile output;
    // Unbuffered, so the probe's line reaches the pipe as it is written.
    output.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    return installer::CheckoutProbe(runtime, pump, output).run(arguments);
}
