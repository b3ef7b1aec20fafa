/*
 * Packages the Qt WebEngine runtime as a Qt plugin, reached through the embedded browser
 * interface.
 */
#include <QObject>

#include "platform/browser/embeddedbrowserplugin.h"
#include "tools/webengine-checkout/quickwebengineruntime.h"

namespace corvel::platform {

class WebEngineCheckoutPlugin : public QObject, public EmbeddedBrowserPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KY_EMBEDDED_BROWSER_PLUGIN_IID)
    Q_INTERFACES(corvel::platform::EmbeddedBrowserPlugin)

public:
    // The plugin keeps ownership, so the reference is valid only while the plugin instance lives.
    BrowserRuntime &runtime() override { return m_runtime; }

private:
    QuickWebEngineRuntime m_runtime;
};

} // namespace corvel::platform

#include "webengineplugin.moc"
