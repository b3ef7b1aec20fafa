#pragma once

#include "platform/browser/browserruntime.h"

namespace corvel::platform {

// The browser runtime of a build without Qt WebEngine: none is installed, so
// the version is not found and every other call refuses; nothing is made.
class AbsentBrowserRuntime : public BrowserRuntime
{
public:
    Result<QString> installedVersion() override { return notInstalled("installedVersion"); }
    Status checkApplicationThread() override { return notInstalled("checkApplicationThread"); }
    std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &) override { return nullptr; }
    Status requestEnvironment(const QString &, EnvironmentCompletion) override
    {
        return notInstalled("requestEnvironment");
    }
    Status requestEmbeddedEnvironment(const EmbeddedOptions &, EnvironmentCompletion) override
    {
        return notInstalled("requestEmbeddedEnvironment");
    }

private:
    static Failure notInstalled(std::string_view call) { return Failure::refused(call, "this build has no Qt WebEngine"); }
};

} // namespace corvel::platform
