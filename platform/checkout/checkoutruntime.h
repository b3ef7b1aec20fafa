#pragma once

#include <QString>

#include <optional>

namespace corvel {

// What the embedded browser of the checkout can count on on this machine.
enum class CheckoutRuntime {
    UnsupportedHost, // the desktop cannot embed the checkout at all
    Available,       // the browser runtime reports a version
    Missing,         // the desktop could embed it, but the runtime is absent
};

// The answer a test has set in place of the machine's; none by default.
std::optional<CheckoutRuntime> checkoutRuntimeForTests();
void setCheckoutRuntimeForTests(std::optional<CheckoutRuntime> runtime);

// "unsupported-host", "available" or "runtime-missing".
QString checkoutRuntimeText(CheckoutRuntime runtime);

} // namespace corvel
