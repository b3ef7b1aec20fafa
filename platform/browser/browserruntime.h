#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/faults/hresult.h"

namespace corvel::platform {

// The top-level window a browser controller lives in.
class BrowserHostWindow
{
public:
    virtual ~BrowserHostWindow() = default;
};

// What a page may do; each switch answers its own result.
class BrowserSettings
{
public:
    virtual ~BrowserSettings() = default;
    virtual HResult setScriptEnabled(bool enabled) = 0;
    virtual HResult setHostObjectsAllowed(bool allowed) = 0;
    virtual HResult setWebMessagesEnabled(bool enabled) = 0;
};

// The store of cookies, site storage, cache and service workers a controller uses.
class BrowserProfile
{
public:
    using ClearCompletion = std::function<void(HResult)>;

    virtual ~BrowserProfile() = default;
    // Clears what every site stored, service workers included. A failing
    // result means the request was refused and the completion never comes;
    // otherwise the completion comes later, through the event loop.
    virtual HResult clearSiteData(ClearCompletion done) = 0;
};

// One browser view inside a host window.
class BrowserController
{
public:
    virtual ~BrowserController() = default;
    virtual HResult setVisible(bool visible) = 0;
    // Null when the runtime lacks that interface.
    virtual BrowserSettings *settings() = 0;
    virtual BrowserProfile *profile() = 0;
    virtual HResult close() = 0;
};

struct ControllerOptions
{
    // Nothing the controller's pages store outlives the controller.
    bool inPrivate = false;
};

// A runtime instance bound to one data folder; it makes controllers.
class BrowserEnvironment
{
public:
    using ControllerCompletion = std::function<void(HResult, std::unique_ptr<BrowserController>)>;

    virtual ~BrowserEnvironment() = default;
    // Options for a private controller; none when this runtime cannot make one.
    virtual std::optional<ControllerOptions> privateControllerOptions() = 0;
    // A failing result means the request was refused and the completion never
    // comes; otherwise it comes later, through the event loop, with a result
    // and, on success, the controller (which a faulty runtime may leave out).
    virtual HResult requestController(BrowserHostWindow &parent, const ControllerOptions &options,
                                      ControllerCompletion done) = 0;
};

// The browser runtime installed on the machine. Everything runs on the one
// thread that initialised the apartment; completions are delivered by its
// event loop.
class BrowserRuntime
{
public:
    using EnvironmentCompletion = std::function<void(HResult, std::unique_ptr<BrowserEnvironment>)>;

    virtual ~BrowserRuntime() = default;
    // The installed runtime's version text; a failing result when none is installed.
    virtual HResult installedVersion(QString &version) = 0;
    // The calling thread becomes the runtime's single user-interface thread.
    virtual HResult initializeApartment() = 0;
    virtual void releaseApartment() = 0;
    // A hidden 1-by-1 pixel window with the title; null when it cannot be made.
    virtual std::unique_ptr<BrowserHostWindow> createHiddenWindow(const QString &title) = 0;
    // As for requestController: a refused request, or a completion later.
    virtual HResult requestEnvironment(const QString &dataFolder, EnvironmentCompletion done) = 0;
};

} // namespace corvel::platform
