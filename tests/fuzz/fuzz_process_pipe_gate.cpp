// Bytes as a client's connection delivers them to a privileged process's
// pipe (gatedconnection.h), its object the contract's process interface.
// Whatever the bytes, nothing crashes, and no forged length or count makes
// anyone reserve room for what is not there. scripts/fuzz.sh runs it with
// allocator_may_return_null=1 and a malloc limit above the largest size its
// corpus forges, as it runs the main socket's gate.
#include "common/ipc/rep_ipc_interface_source.h"
#include "gatedconnection.h"
#include "service/ipc/clientlimits.h"

namespace {

// The contract's process interface, answering every call with nothing and
// starting no process.
class StubIpcProcessInterface : public IpcProcessInterfaceSource
{
public:
    using IpcProcessInterfaceSource::IpcProcessInterfaceSource;
    void start() override { }
    void terminate() override { }
    void kill() override { }
    void close() override { }
    bool stopAndConfirm() override { return {}; }
    void setArguments(const QStringList &) override { }
    void setInputChannelMode(QProcess::InputChannelMode) override { }
    void setNativeArguments(const QString &) override { }
    void setProcessChannelMode(QProcess::ProcessChannelMode) override { }
    void setProgram(int) override { }
    void setWorkingDirectory(const QString &) override { }
    QByteArray readAll() override { return {}; }
    QByteArray readAllStandardError() override { return {}; }
    QByteArray readAllStandardOutput() override { return {}; }
    bool waitForFinished() override { return {}; }
    bool waitForFinished(int) override { return {}; }
    bool waitForStarted() override { return {}; }
    bool waitForStarted(int) override { return {}; }
    qint64 processId() override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::serveGatedConnection(data, size, corvel::RemoteObjectsGate::processInterface(),
                                 corvel::ClientLimits().maxProcessMessageBytes, [](QRemoteObjectHost &host) {
                                     auto *process = new StubIpcProcessInterface(&host);
                                     return [&host, process] { host.enableRemoting(process); };
                                 });
    return 0;
}
