#pragma once

#include "common/settings/credentialstore.h"

#include <chrono>
#include <memory>

class QObject;

// The credential store reached through qtkeychain (the platform's credential
// manager, libsecret on Linux). Jobs run on one process-wide thread with its own
// event loop and the caller waits without spinning an event loop of its own, so
// no other code of the caller's thread can run, and re-enter the settings store,
// during a wait. The thread lives as long as the application: libsecret binds
// its connection to the thread that first used it.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString &service,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

    ReadResult read(const QString &entry) override;
    Status write(const QString &entry, const QByteArray &data) override;

private:
    struct Request;
    ReadResult run(const std::shared_ptr<Request> &request);

    const QString m_service;
    const std::chrono::milliseconds m_timeout;
};
