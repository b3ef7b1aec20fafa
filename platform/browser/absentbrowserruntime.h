#pragma once

#include "platform/browser/browserruntime.h"
#include "platform/faults/systemerrors.h"

namespace corvel::platform {

// The browser runtime of a build without Qt WebEngine: none is installed, so
// the version is not found and every other call refuses; nothing is made.
class AbsentBrowserRuntime : public BrowserRuntime
{
public:
    HResult installedVersion(QString &) override { return notInstalled(); }
    HResult initializeApartment() override { return notInstalled(); }
    void releaseApartment() override {}
    std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &) override { return nullptr; }
    HResult requestEnvironment(const QString &, EnvironmentCompletion) override { return notInstalled(); }
    HResult requestEmbeddedEnvironment(const EmbeddedOptions &, EnvironmentCompletion) override
    {
        return notInstalled();
    }

private:
    static HResult notInstalled() { return hresult::fromSystemError(system_error::FileNotFound); }
};

} // namespace corvel::platform
