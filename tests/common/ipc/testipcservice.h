#pragma once

#include <QStringList>

#include "common/ipc/rep_ipc_interface_source.h"

// The service side of the interface, recording what the client asked for.
class TestIpcService : public IpcInterfaceSource
{
    Q_OBJECT
public:
    void setLogsEnabled(bool enabled) override
    {
        calls << QStringLiteral("setLogsEnabled(%1)").arg(enabled ? "true" : "false");
    }
    void clearLogs() override { calls << QStringLiteral("clearLogs()"); }

    QStringList calls;
};
