#include "client/ui/singleinstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include "client/base/clientidentity.h"
#include "common/vpnkey/payloadlimits.h"
#include "platform/shell/instancepeer.h"

namespace corvel {

namespace instance_channel {

qsizetype maxImportBytes()
{
    return PayloadLimits().maxInputBytes;
}

QByteArray importRequest(const QByteArray &utf8Text)
{
    QByteArray request(kImportMagic, kHeaderBytes - 4);
    char length[4];
    qToBigEndian(quint32(utf8Text.size()), length);
    request.append(length, 4);
    return request + utf8Text;
}

} // namespace instance_channel

namespace {

using namespace instance_channel;

QByteArray answerBytes(ErrorCode code)
{
    char bytes[kAnswerBytes];
    qToBigEndian(quint32(code), bytes);
    return QByteArray(bytes, kAnswerBytes);
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Closes once what was written has gone out: deleting a socket drops it.
void closeWhenWritten(QLocalSocket *socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

// One later start's request, read as it arrives: its header, then no more
// than the length the header announced. It ends once: whole, refused, cut
// short, or out of time.
class InstanceRequest : public QObject
{
public:
    enum class End { Raise, Import, TooLarge, Malformed, CutShort, OutOfTime };
    using Finished = std::function<void(InstanceRequest *, End, const QByteArray &text)>;

    InstanceRequest(QLocalSocket *socket, int waitMs, Finished finished)
        : QObject(socket), m_socket(socket), m_finished(std::move(finished))
    {
        connect(socket, &QLocalSocket::readyRead, this, &InstanceRequest::read);
        connect(socket, &QLocalSocket::disconnected, this, &InstanceRequest::peerClosed);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { end(End::OutOfTime); });
        m_deadline.start(waitMs);
        read();
    }

    QLocalSocket *socket() const { return m_socket; }

private:
    // What is still to come: the header, then the announced text.
    qsizetype wanted() const
    {
        if (m_buffer.size() < kHeaderBytes)
            return kHeaderBytes - m_buffer.size();
        return kHeaderBytes + m_textBytes - m_buffer.size();
    }

    void read()
    {
        while (!m_ended && wanted() > 0 && m_socket->bytesAvailable() > 0) {
            m_buffer += m_socket->read(wanted());
            if (m_buffer.size() == kHeaderBytes && !readHeader())
                return;
        }
        if (!m_ended && m_buffer.size() >= kHeaderBytes && wanted() == 0)
            end(End::Import, m_buffer.mid(kHeaderBytes));
    }

    bool readHeader()
    {
        if (!m_buffer.startsWith(QByteArray(kImportMagic, kHeaderBytes - 4))) {
            end(End::Malformed);
            return false;
        }
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + kHeaderBytes - 4);
        // Refused before a byte of it is read.
        if (qint64(length) > qint64(maxImportBytes())) {
            end(End::TooLarge);
            return false;
        }
        m_textBytes = qsizetype(length);
        return true;
    }

    void peerClosed()
    {
        read();
        if (!m_ended)
            end(m_buffer.isEmpty() ? End::Raise : End::CutShort);
    }

    void end(End how, const QByteArray &text = {})
    {
        if (m_ended)
            return;
        m_ended = true;
        m_deadline.stop();
        disconnect(m_socket, nullptr, this, nullptr);
        m_finished(this, how, text);
    }

    QLocalSocket *m_socket;
    Finished m_finished;
    QTimer m_deadline;
    QByteArray m_buffer;
    qsizetype m_textBytes = 0;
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
    if (!platform::isSameUserPeer(socket.socketDescriptor())) {
        qWarning("A process of another user answers under the instance name; it is ignored");
        return {};
    }
    qWarning("%s is already running", qPrintable(client_identity::applicationName));
    // Closing without a word asks for the window.
    if (!importData)
        return { Outcome::Raised };

    const QByteArray text = importData->toUtf8();
    if (text.size() > maxImportBytes())
        return { Outcome::NotImported, ErrorCode::ImportInvalidConfigError };
    const QDeadlineTimer deadline(waits.answerMs);
    socket.write(importRequest(text));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remainingMs(deadline))) {
    }
    QByteArray answer;
    for (;;) {
        answer += socket.read(kAnswerBytes - answer.size());
        if (answer.size() == kAnswerBytes || deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            break;
    }
    answer += socket.read(kAnswerBytes - answer.size());
    if (answer.size() < kAnswerBytes)
        return { Outcome::NoAnswer };
    const auto code = ErrorCode(qFromBigEndian<quint32>(answer.constData()));
    return code == ErrorCode::NoError ? InstanceContact { Outcome::Imported } : InstanceContact { Outcome::NotImported, code };
}

bool isAnotherInstanceRunning(int waitMs)
{
    return contactRunningInstance(instanceServerPath(), std::nullopt, { waitMs, 0 }).outcome
           != InstanceContact::Outcome::NoInstance;
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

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
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void InstanceServer::acceptConnections()
{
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
        ++m_pendingRequests;
        new InstanceRequest(socket, m_requestWaitMs,
                            [this](InstanceRequest *request, InstanceRequest::End how, const QByteArray &text) {
            --m_pendingRequests;
            QLocalSocket *socket = request->socket();
            request->deleteLater();
            switch (how) {
            case InstanceRequest::End::Raise:
                emit anotherStartContacted();
                break;
            case InstanceRequest::End::Import:
                answerImport(socket, text);
                return;
            case InstanceRequest::End::TooLarge:
                qWarning("A later start's configuration is larger than an import may be; it is refused");
                socket->write(answerBytes(ErrorCode::ImportInvalidConfigError));
                break;
            case InstanceRequest::End::Malformed:
                qWarning("A later start sent something the instance server does not know; it is ignored");
                break;
            case InstanceRequest::End::CutShort:
                qWarning("A later start's request ended before it was whole; nothing is imported");
                break;
            case InstanceRequest::End::OutOfTime:
                qWarning("A later start's request did not arrive in time; nothing is imported");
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
    if (socket->state() == QLocalSocket::ConnectedState)
        socket->write(answerBytes(result));
    closeWhenWritten(socket);
}

} // namespace corvel
