#pragma once

#include <QObject>

namespace corvel {

// The stages of a self-update as the window shows them.
class UpdateState
{
    Q_GADGET
public:
    enum State { Idle = 0, Downloading = 1, ReadyToInstall = 2, DownloadError = 3 };
    Q_ENUM(State)

    // Makes the stages known to QML as "UpdateState" 1.0 in the given module.
    static void registerQmlType(const char *uri);
};

} // namespace corvel
