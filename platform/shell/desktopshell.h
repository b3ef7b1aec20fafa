#pragma once

#include <QString>

#include <optional>

#include "platform/faults/hresult.h"

namespace corvel::platform {

// What the desktop shell is asked to start, as it would start a program the
// user opened: the file, its parameters as one text, the working folder,
// the verb and the window's show mode.
struct ShellStartRequest
{
    QString file;
    QString parameters;
    QString folder;
    QString verb;
    int show = 1;
};

// The interactive user's desktop shell, which starts programs as that user
// in that user's session.
class DesktopShell
{
public:
    virtual ~DesktopShell() = default;

    // The process that owns the desktop's shell window; none without one.
    virtual std::optional<qint64> shellProcessId() const = 0;
    // The calling thread joins the shell's single-threaded apartment.
    virtual HResult initializeApartment() = 0;
    virtual void releaseApartment() = 0;
    // Hands the request to the shell through its automation objects; a
    // failing result names the first step that failed.
    virtual HResult execute(const ShellStartRequest &request) = 0;
};

} // namespace corvel::platform
