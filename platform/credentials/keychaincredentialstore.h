#pragma once

#include "platform/credentials/credentialstore.h"

#include <QMutex>

#include <chrono>
#include <memory>

class QObject;

// The credential store reached through qtkeychain (the platform's credential
// manager, libsecret on Linux). Jobs run on one process-wide thread with its own
// event loop and the caller waits without spinning an event loop of its own, so
// no other code of the caller's thread can run, and re-enter the settings store,
// during a wait. The thread lives as long as the application: libsecret binds
// its connection to the thread that first used it.
//
// A store that hangs is waited for once: a call that got no answer within the
// time-out stays pending, later calls wait at most the short busy wait for that
// answer and start no job of their own, and a late answer to a read is handed to
// the next read of the same entry.
class KeychainCredentialStore : public CredentialStore
{
public:
    // The service the product's secrets are stored under.
    static inline const QString kCredentialService = QStringLiteral("KestrelYard-Keychain");

    explicit KeychainCredentialStore(const QString &service,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30000),
                                     std::chrono::milliseconds busyWait = std::chrono::milliseconds(2000));

    corvel::platform::Result<std::optional<QByteArray>> read(const QString &entry) override;
    corvel::platform::Status write(const QString &entry, const QByteArray &data) override;
    corvel::platform::Status remove(const QString &entry) override;
    bool isAwaitingAnswer() const override;
    // Asks for the entry and drops the answer: the job thread starts and the
    // platform library sets itself up there while the caller goes on.
    void prepare(const QString &entry) const;

private:
    struct Request;
    // What the job answered: done with the entry's data, no such entry,
    // or the failure.
    struct Answer;
    Answer run(const std::shared_ptr<Request> &request);
    bool waitForPending(std::shared_ptr<Request> *answered);
    void start(const std::shared_ptr<Request> &request) const;

    const QString m_service;
    const std::chrono::milliseconds m_timeout;
    const std::chrono::milliseconds m_busyWait;
    mutable QMutex m_pendingMutex;
    std::shared_ptr<Request> m_pending; // the call that went unanswered, if any
};
