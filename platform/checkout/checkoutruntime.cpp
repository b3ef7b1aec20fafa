/*
 * Keeps one process-wide answer that a test can set or, with an empty optional, take back, and
 * turns each state into its text.
 */
#include "platform/checkout/checkoutruntime.h"

namespace corvel {

namespace {
std::optional<CheckoutRuntime> &testAnswer()
{
    static std::optional<CheckoutRuntime> answer;
    return answer;
}
} // namespace

std::optional<CheckoutRuntime> checkoutRuntimeForTests()
{
    return testAnswer();
}

void setCheckoutRuntimeForTests(std::optional<CheckoutRuntime> runtime)
{
    testAnswer() = runtime;
}

QString checkoutRuntimeText(CheckoutRuntime runtime)
{
    switch (runtime) {
    case CheckoutRuntime::Available: return QStringLiteral("available");
    case CheckoutRuntime::Missing: return QStringLiteral("runtime-missing");
    // Leaves the switch, so that a value outside the enumerators also gets a text.
    case CheckoutRuntime::UnsupportedHost: break;
    }
    return QStringLiteral("unsupported-host");
}

} // namespace corvel
