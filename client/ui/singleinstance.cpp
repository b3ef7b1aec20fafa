/*
 * Lets a later start of the client find the running one, and raise its window or hand it a
 * configuration. On the starting side, contactOrClaimInstance repeats contactRunningInstance until
 * an instance is found, the lock is settled or the time is up. On the running side, InstanceServer
 * gives each connection it accepts an InstanceRequest, which reads it and reports one end; imports
 * then go to m_importHandler and their result back to the sender. Both sides check that the peer
 * is of the same user before they exchange data. The starting side blocks with time limits, while
 * the running side is driven by socket signals.
 */
#include "client/ui/singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include "client/base/clientidentity.h"
#include "platform/shell/instancelock.h"
#include "platform/shell/instancepeer.h"

namespace corvel {

namespace {

using namespace instance_channel;

int remainingMs(const QDeadlineTimer &deadline)
{
    // Qt's wait functions take a negative time as no limit, so the result never goes below 0. A
    // deadline that never expires reports -1 and therefore becomes 0 too.
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Closes once what was written has gone out: deleting a socket drops it.
void closeWhenWritten(QLocalSocket *socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    // A socket whose peer had already gone emits no further disconnected signal, so it is deleted
    // from here. Asking twice does no harm.
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

// One later start's request, read as it arrives and no further than it
// announces. It ends once: whole, refused, cut short, or out of time.
class InstanceRequest : public QObject
{
public:
    // Raise is a peer that closed without sending a byte; CutShort is one that closed partway
    // through a request.
    enum class End { Raise, Import, TooLarge, Malformed, CutShort, OutOfTime };
    using Finished = std::function<void(InstanceRequest *, End, const QByteArray &text)>;

    // The socket is the parent, so a request never outlives it.
    InstanceRequest(QLocalSocket *socket, int waitMs, Finished finished)
        : QObject(socket), m_socket(socket), m_finished(std::move(finished))
    {
        connect(socket, &QLocalSocket::readyRead, this, &InstanceRequest::read);
        connect(socket, &QLocalSocket::disconnected, this, &InstanceRequest::peerClosed);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { end(End::OutOfTime); });
        m_deadline.start(waitMs);
        // Bytes may have arrived before the signals were connected. This call can already end the
        // request, and so run the callback before the constructor returns.
        read();
    }

    QLocalSocket *socket() const { return m_socket; }

private:
    void read()
    {
        RequestRead request = readRequest(m_buffer);
        while (!m_ended && request.state == RequestRead::State::Incomplete && m_socket->bytesAvailable() > 0) {
            // Only the missing bytes are taken: first the 12 of the header, then, once the length
            // has been accepted, the text. A peer therefore cannot make the buffer grow past the
            // limit for an import.
            m_buffer += m_socket->read(request.missing);
            request = readRequest(m_buffer);
        }
        switch (request.state) {
        case RequestRead::State::Incomplete:
            break;
        case RequestRead::State::Whole:
            end(End::Import, request.text);
            break;
        case RequestRead::State::TooLarge:
            end(End::TooLarge);
            break;
        case RequestRead::State::Malformed:
            end(End::Malformed);
            break;
        }
    }

    void peerClosed()
    {
        // A peer may write and close at once, so what is still waiting is read before the end is
        // judged. A request made whole here counts as an import, not as cut short.
        read();
        if (!m_ended)
            end(m_buffer.isEmpty() ? End::Raise : End::CutShort);
    }

    void end(End how, const QByteArray &text = {})
    {
        if (m_ended)
            return;
        // Set before the callback runs, as the callback closes the socket and must not lead to a
        // second end.
        m_ended = true;
        m_deadline.stop();
        // Without this, closing the socket in the callback would bring its disconnected signal
        // back to peerClosed.
        disconnect(m_socket, nullptr, this, nullptr);
        m_finished(this, how, text);
    }

    QLocalSocket *m_socket;
    Finished m_finished;
    QTimer m_deadline;
    QByteArray m_buffer;
    bool m_ended = false;
};

} // namespace

QString instanceServerPath()
{
    return platform::instanceServerPath(client_identity::instanceServerName);
}

InstanceContact contactRunningInstance(const QString &serverPath, const std::optional<QString> &importData,
                                       const InstanceWaits &waits)
{
    using Outcome = InstanceContact::Outcome;
    if (serverPath.isEmpty())
        return {};
    QLocalSocket socket;
    socket.connectToServer(serverPath, QIODevice::ReadWrite);
    if (!socket.waitForConnected(waits.connectMs))
        return {};
    // Checked before anything is written, so a configuration never reaches a process of another
    // user.
    if (!platform::isSameUserPeer(socket.socketDescriptor())) {
        qWarning("A process of another user answers under the instance name; it is ignored");
        return {};
    }
    qWarning("%s is already running", qPrintable(client_identity::applicationName));
    // Closing without a word asks for the window.
    if (!importData)
        return { Outcome::Raised };

    const QByteArray text = importData->toUtf8();
    // Refused here without sending it. The connection then closes without a word, which the
    // running client takes as a request for its window.
    if (text.size() > maxImportBytes())
        return { Outcome::NotImported, ErrorCode::ImportInvalidConfigError };
    // One deadline covers both sending the text and waiting for the answer.
    const QDeadlineTimer deadline(waits.answerMs);
    socket.write(importRequest(text));
    // A failed or timed-out wait ends the loop without returning, since the running client may
    // have answered before it took everything.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remainingMs(deadline))) {
    }
    QByteArray answer;
    for (;;) {
        answer += socket.read(kAnswerBytes - answer.size());
        if (answer.size() == kAnswerBytes || deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            break;
    }
    // The last wait can fail because the peer closed, with its answer already received; this picks
    // those bytes up. With all four there it reads nothing.
    answer += socket.read(kAnswerBytes - answer.size());
    const std::optional<quint32> code = readAnswer(answer);
    // Without a full answer the outcome is open: the running client may still have made the
    // import.
    if (!code)
        return { Outcome::NoAnswer };
    return *code == quint32(ErrorCode::NoError) ? InstanceContact { Outcome::Imported }
                                                : InstanceContact { Outcome::NotImported, ErrorCode(*code) };
}

QString instanceLockPath()
{
    const QString server = instanceServerPath();
    // An empty server path stays empty, so that no lock file named just ".lock" results.
    return server.isEmpty() ? QString() : server + QStringLiteral(".lock");
}

InstanceContact contactOrClaimInstance(platform::InstanceLock &lock, const QString &serverPath,
                                       const std::optional<QString> &importData,
                                       const InstanceStartingWaits &starting, const InstanceWaits &waits)
{
    // The time is checked only after a contact and a try for the lock, so both happen at least
    // once even with a wait of 0.
    const QDeadlineTimer deadline(starting.startingMs);
    for (;;) {
        const InstanceContact contact = contactRunningInstance(serverPath, importData, waits);
        if (contact.outcome != InstanceContact::Outcome::NoInstance)
            return contact;
        // Three results are possible. A failure lets this start go on without a lock, true makes
        // it the holder, and false means another start holds the lock but could not be reached
        // yet, perhaps because it is not listening so far; then both steps are repeated.
        const platform::Result<bool> taken = lock.tryTake();
        if (!taken) {
            qWarning("The instance lock cannot be taken (%s); this start runs without it",
                     taken.failure().publicText().c_str());
            return contact;
        }
        if (*taken)
            return contact;
        if (deadline.hasExpired()) {
            qWarning("Another start of %s holds the instance lock but does not answer",
                     qPrintable(client_identity::applicationName));
            return { InstanceContact::Outcome::NoAnswer };
        }
        // The caller's function takes the place of the pause, so it has to do any waiting itself.
        if (starting.betweenTries)
            starting.betweenTries();
        else
            QThread::msleep(50);
    }
}

bool isAnotherInstanceRunning(int waitMs)
{
    InstanceWaits waits;
    waits.connectMs = waitMs;
    // Not used here, as a contact without a configuration returns before it waits for an answer.
    // To a running client this contact looks like any start without a word, so its window is
    // raised as well.
    waits.answerMs = 0;
    return contactRunningInstance(instanceServerPath(), std::nullopt, waits).outcome
           != InstanceContact::Outcome::NoInstance;
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // The option takes effect when listening starts, so it is set before any listen. It limits
    // access to the socket to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

// The QLocalServer and its sockets are children, deleted by the QObject base only after this
// class's own members are gone.
InstanceServer::~InstanceServer()
{
    // Requests still being read end with their sockets, unanswered and
    // without reaching back into a server that is going.
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
        socket->disconnect();
}

bool InstanceServer::listen()
{
    return listen(instanceServerPath());
}

bool InstanceServer::listen(const QString &path)
{
    if (path.isEmpty())
        return false;
    // A client that crashed can leave its socket file behind, and listening would then fail. On
    // Unix this also removes the file of a live server, so listen only after
    // contactOrClaimInstance has found no instance.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void InstanceServer::acceptConnections()
{
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!platform::isSameUserPeer(socket->socketDescriptor())) {
            qWarning("A start of another user contacted the instance server; it is ignored");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_pendingRequests >= kMaxPendingRequests) {
            qWarning("Too many starts contact the instance server at once; one is turned away");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Counted before the request is created, because its constructor may already run the
        // callback that counts it down.
        ++m_pendingRequests;
        new InstanceRequest(socket, m_requestWaitMs,
                            [this](InstanceRequest *request, InstanceRequest::End how, const QByteArray &text) {
            --m_pendingRequests;
            QLocalSocket *socket = request->socket();
            // The request is still running the function that called this, so it cannot be deleted
            // on the spot.
            request->deleteLater();
            switch (how) {
            case InstanceRequest::End::Raise:
                emit anotherStartContacted();
                break;
            case InstanceRequest::End::Import:
                answerImport(socket, text);
                // answerImport closes the socket itself, so the common close below is skipped.
                return;
            case InstanceRequest::End::TooLarge:
                qWarning("A configuration from a later start is larger than an import may be; it is refused");
                // The same code that a start gives itself when its text is over the limit.
                socket->write(answerBytes(quint32(ErrorCode::ImportInvalidConfigError)));
                break;
            case InstanceRequest::End::Malformed:
                qWarning("A later start sent something the instance server does not know; it is ignored");
                break;
            case InstanceRequest::End::CutShort:
                qWarning("A request from a later start ended before it was whole; nothing is imported");
                break;
            case InstanceRequest::End::OutOfTime:
                qWarning("A request from a later start did not arrive in time; nothing is imported");
                break;
            }
            closeWhenWritten(socket);
        });
    }
}

void InstanceServer::answerImport(QLocalSocket *socket, const QByteArray &text)
{
    emit anotherStartContacted();
    // The start that sent it may have gone already: then nobody would learn
    // of the import, so none is made.
    ErrorCode result = ErrorCode::InternalError;
    if (socket->state() == QLocalSocket::ConnectedState)
        result = m_importHandler ? m_importHandler(QString::fromUtf8(text)) : ErrorCode::InternalError;
    // Checked again, as the sender may have gone while the handler ran.
    if (socket->state() == QLocalSocket::ConnectedState)
        socket->write(answerBytes(quint32(result)));
    closeWhenWritten(socket);
}

} // namespace corvel
