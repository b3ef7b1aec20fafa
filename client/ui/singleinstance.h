#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "client/ui/instancechannel.h"
#include "common/core/errorcode.h"

namespace corvel::platform {
class InstanceLock;
}

class QLocalServer;
class QLocalSocket;

namespace corvel {

// How long a start waits for a running client to answer.
constexpr int kInstanceProbeWaitMs = 500;

// The instance channel between a later start and the running client of the
// same user: see client/ui/instancechannel.h for its words.

// Where the running client listens; empty when the user has no runtime folder.
QString instanceServerPath();
// The lock the running client holds beside it (platform/shell/instancelock.h).
QString instanceLockPath();

struct InstanceWaits
{
    int connectMs = kInstanceProbeWaitMs;
    // The running client imports while the later start waits for its word.
    int answerMs = 15000;
};

// How long a start asks again a client that holds the instance lock but does
// not listen yet (it is starting), and what it does between two tries (a
// short sleep when empty).
struct InstanceStartingWaits
{
    int startingMs = 10000;
    std::function<void()> betweenTries;
};

// What a later start learnt from the running client.
struct InstanceContact
{
    enum class Outcome {
        NoInstance, // nobody of this user answers: this start is the first
        Raised,     // the running client was asked to raise its window
        Imported,   // the running client imported the configuration
        NotImported, // it refused it (error)
        NoAnswer,   // it did not answer in time
    };
    Outcome outcome = Outcome::NoInstance;
    ErrorCode error = ErrorCode::NoError;
};

// Asks the running client at serverPath to raise its window and, with
// importData, to import it. Blocks this thread for the waits at most: only a
// start that has no window yet calls it. A listener of another user under
// the name does not count.
InstanceContact contactRunningInstance(const QString &serverPath, const std::optional<QString> &importData,
                                       const InstanceWaits &waits = {});

// The same for a start that is to become the running client when no other
// runs: it takes the instance lock, which the running client holds for its
// life, and NoInstance means that it holds it now. While another start holds
// the lock, that one is on its way to listening: it is asked again until it
// answers (NoAnswer when it never does), or the lock comes free. Two starts
// at once thus never both become the running client. Without a lock to be
// had (no runtime folder) it is the contact alone.
InstanceContact contactOrClaimInstance(platform::InstanceLock &lock, const QString &serverPath,
                                       const std::optional<QString> &importData,
                                       const InstanceStartingWaits &starting = {}, const InstanceWaits &waits = {});

// True when a client of this user already answers on the instance server;
// the running client only sees a connection (and raises its window).
bool isAnotherInstanceRunning(int waitMs = kInstanceProbeWaitMs);

// The running client's side: listens under the name in the user's own
// runtime folder, for the user alone, and answers each later start of the
// same user without ever waiting on it: a request is read as it arrives,
// within a deadline and the import's limit. A stale socket of a client that
// died is replaced.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // Imports the text as a configuration given at start: NoError when stored.
    using ImportHandler = std::function<ErrorCode(const QString &text)>;
    // Requests read at the same time; more are turned away.
    static constexpr int kMaxPendingRequests = 4;

    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    bool listen();
    bool listen(const QString &path);
    void setImportHandler(ImportHandler handler) { m_importHandler = std::move(handler); }
    // How long a later start may take to send its whole request.
    void setRequestWaitMs(int waitMs) { m_requestWaitMs = waitMs; }

signals:
    // A later start asked for the window (an import asks for it too).
    void anotherStartContacted();

private:
    void acceptConnections();
    void answerImport(QLocalSocket *socket, const QByteArray &text);

    QLocalServer *m_server = nullptr;
    ImportHandler m_importHandler;
    int m_requestWaitMs = 5000;
    int m_pendingRequests = 0;
};

} // namespace corvel
