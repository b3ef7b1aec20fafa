#pragma once

#include <QString>

namespace corvel {

// What the embedded browser of the checkout can count on on this machine.
enum class CheckoutRuntime {
    UnsupportedHost, // the desktop cannot embed the checkout at all
    Available,       // the browser runtime reports a version
    Missing,         // the desktop could embed it, but the runtime is absent
};

// This desktop has no embeddable browser runtime: UnsupportedHost, unless a
// test has set another answer.
CheckoutRuntime checkoutRuntime();
void setCheckoutRuntimeForTests(CheckoutRuntime runtime);

// "unsupported-host", "available" or "runtime-missing".
QString secureCheckoutEnvironmentStatus();

} // namespace corvel
