#include "platform/checkout/checkoutruntime.h"

#include <atomic>

namespace corvel {

namespace {
std::atomic<CheckoutRuntime> g_runtime = CheckoutRuntime::UnsupportedHost;
}

CheckoutRuntime checkoutRuntime()
{
    return g_runtime;
}

void setCheckoutRuntimeForTests(CheckoutRuntime runtime)
{
    g_runtime = runtime;
}

QString secureCheckoutEnvironmentStatus()
{
    switch (checkoutRuntime()) {
    case CheckoutRuntime::Available: return QStringLiteral("available");
    case CheckoutRuntime::Missing: return QStringLiteral("runtime-missing");
    case CheckoutRuntime::UnsupportedHost: break;
    }
    return QStringLiteral("unsupported-host");
}

} // namespace corvel
