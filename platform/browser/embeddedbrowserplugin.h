#pragma once

#include <QtPlugin>

#include "platform/browser/browserruntime.h"

namespace corvel::platform {

// A browser runtime the client loads at run time, so that it starts where
// none is installed.
class EmbeddedBrowserPlugin
{
public:
    virtual ~EmbeddedBrowserPlugin() = default;
    // Lives as long as the plugin's instance.
    virtual BrowserRuntime &runtime() = 0;
};

} // namespace corvel::platform

#define KY_EMBEDDED_BROWSER_PLUGIN_IID "org.kestrelyard.EmbeddedBrowserPlugin/1"
Q_DECLARE_INTERFACE(corvel::platform::EmbeddedBrowserPlugin, KY_EMBEDDED_BROWSER_PLUGIN_IID)
