#pragma once

#include <QObject>
#include <QRemoteObjectNode>
#include <QSharedPointer>
#include <QString>

class IpcInterfaceReplica;

namespace corvel {

// A thread's connection to the service's interface: each thread that calls
// the service holds its own, made on first use and destroyed with the thread.
class IpcClient : public QObject
{
    Q_OBJECT
public:
    // The name of the service's local server; the whole text, prefix
    // included, is the pipe name.
    static QString servicePipeName();
    // The node's address of that pipe: the scheme "local:" in front of the
    // name, so the text begins with "local:" twice.
    static QString serviceUrl();

    static IpcClient *Instance();

    ~IpcClient() override;

    // Null when the node could not be set up. Callers wait for the source with
    // their own time-out (calls made while the service is down are lost).
    QSharedPointer<IpcInterfaceReplica> ipcInterface() const { return m_interface; }

private:
    IpcClient();

    QRemoteObjectNode m_node;
    QSharedPointer<IpcInterfaceReplica> m_interface;
};

} // namespace corvel
