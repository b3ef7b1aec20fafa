/*
 * Speaks a protocol of one JSON object per line with a single admitted client. readData() gathers
 * bytes in m_buffer and hands each complete line to handleCommand(), whose answers go out through
 * writeJson(). The daemon's signals end in writeJson() too, so events and answers share one stream
 * and one limit on unread bytes. Passing either the input or the output limit leads to cutOff(),
 * after which nothing more is read or written.
 */
#include "service/daemon/daemonlocalserverconnection.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QUuid>

#include "common/logging/classloggers.h"

namespace corvel {

namespace {

Logger &log()
{
    return class_loggers::daemonLocalServerConnection;
}

// A UUID has 32 hex digits and 4 hyphens.
constexpr qsizetype kRequestIdLength = 36;

const QString kType = QStringLiteral("type");
const QString kRequestId = QStringLiteral("kyRequestId");

// A fresh request id: a UUID in its 36-character form, not the nil one.
bool isValidRequestId(const QString &id)
{
    // QUuid::fromString() also accepts the 38-character form in braces, which the length test
    // keeps out. Text it cannot parse yields the nil UUID, so isNull() below catches malformed ids
    // as well as the nil one.
    if (id.size() != kRequestIdLength)
        return false;
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull();
}

} // namespace

DaemonLocalServerConnection::DaemonLocalServerConnection(QLocalSocket *socket, quint32 peerUserId, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peerUserId(peerUserId)
{
    log().debug() << "Connection created";
    connect(m_socket, &QLocalSocket::readyRead, this, &DaemonLocalServerConnection::readData);
    // The daemon is looked up just once, here: a connection made while there is none gets no
    // events from one created later.
    if (Daemon *daemon = Daemon::instance()) {
        connect(daemon, &Daemon::connected, this, &DaemonLocalServerConnection::sendConnected);
        connect(daemon, &Daemon::disconnected, this, &DaemonLocalServerConnection::sendDisconnected);
        connect(daemon, qOverload<DaemonError>(&Daemon::backendFailure), this,
                &DaemonLocalServerConnection::sendBackendFailure);
    }
}

DaemonLocalServerConnection::~DaemonLocalServerConnection()
{
    log().debug() << "Connection released";
}

// Lines already buffered are handled before more is read, and an unfinished line stays for the
// next readyRead. From "a\nb" the loop handles "a", keeps "b" and returns once the socket has
// nothing left. A command may itself end in cutOff(), so the flag is tested again before each
// round.
void DaemonLocalServerConnection::readData()
{
    log().debug() << "Read Data";
    while (!m_cutOff) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            // This is a copy, so the line stays intact when the buffer shrinks or cutOff() clears
            // it during the command. Trimming also drops the carriage return of a CRLF line end.
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (!line.isEmpty())
                handleCommand(line);
            continue;
        }
        const QByteArray input = m_socket->readAll();
        if (input.isEmpty())
            return;
        m_buffer.append(input);
        // Complete lines were all taken out before this read, so the front of the buffer is the
        // one line still being collected. Many short lines arriving together may exceed the limit
        // in sum without harm.
        if (pendingLineTooLong()) {
            log().error() << "Client sent more than" << quint64(kMaxLineBytes) << "bytes without a line end";
            cutOff();
        }
    }
}

// The flag goes up first, since abort() can emit disconnected at once and daemon events may still
// arrive before the deletion. Deletion is deferred because this runs inside readData() or a daemon
// signal, whose frames still use the object.
void DaemonLocalServerConnection::cutOff()
{
    m_cutOff = true;
    m_buffer.clear();
    m_socket->abort();
    m_socket->deleteLater();
    deleteLater();
}

// The index of the line end equals the length of the first line. A line of 1048576 bytes passes;
// one of 1048577 does not.
bool DaemonLocalServerConnection::pendingLineTooLong() const
{
    const qsizetype end = m_buffer.indexOf('\n');
    return (end < 0 ? m_buffer.size() : end) > kMaxLineBytes;
}

void DaemonLocalServerConnection::handleCommand(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) {
        log().error() << "Invalid input";
        return;
    }
    const QJsonObject request = document.object();
    const QJsonValue typeValue = request.value(kType);
    if (!typeValue.isString()) {
        log().warning() << "No type command. Ignoring request.";
        return;
    }
    const QString type = typeValue.toString();
    log().debug() << "Command received:" << type;

    if (type == QLatin1String("logs")) {
        writeJson({ { kType, QStringLiteral("logs") }, { QStringLiteral("logs"), QString() } });
    } else if (type == QLatin1String("activate")) {
        // No tunnel backend in this build: the client hears at once that
        // nothing came up.
        log().warning() << "Legacy tunnel activation disabled";
        sendDisconnected();
    } else if (type == QLatin1String("deactivate")) {
        handleDeactivate(request);
    } else if (type == QLatin1String("status")) {
        QJsonObject status = Daemon::instance() ? Daemon::instance()->getStatus()
                                                : QJsonObject { { QStringLiteral("connected"), false } };
        // Inserted after the daemon's own fields, so these two values win over any of the same
        // name.
        status.insert(kType, QStringLiteral("status"));
        // Tells the client that "deactivate" with an id is answered.
        status.insert(QStringLiteral("kyConfirmedShutdownSchema"), 1);
        writeJson(status);
    } else if (type == QLatin1String("cleanlogs")) {
        if (Daemon *daemon = Daemon::instance())
            daemon->cleanLogs();
    } else {
        log().warning() << "Invalid command:" << type;
    }
}

// Without an id the tunnel is taken down and no answer is sent. With a valid id the answer repeats
// it, so the client can match the two. An id that is present but malformed, such as a number,
// which toString() turns into an empty string, stops the request before anything is taken down.
void DaemonLocalServerConnection::handleDeactivate(const QJsonObject &request)
{
    const QString id = request.value(kRequestId).toString();
    if (request.contains(kRequestId) && !isValidRequestId(id))
        return;
    Daemon *daemon = Daemon::instance();
    // Without a daemon there is nothing to take down, which counts as complete.
    const bool complete = daemon ? daemon->deactivate(true) : true;
    if (id.isEmpty())
        return;
    writeJson({ { kType, QStringLiteral("ky_deactivated") }, { kRequestId, id }, { QStringLiteral("complete"), complete } });
}

void DaemonLocalServerConnection::writeJson(const QJsonObject &object)
{
    if (m_cutOff)
        return;
    // Compact JSON has no raw line breaks, as those inside strings are escaped, so the newline
    // written next marks the end of the message unambiguously.
    m_socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    m_socket->write("\n");
    // Answers wait in this process until the client reads them.
    if (m_socket->bytesToWrite() > kMaxUnreadBytes) {
        log().error() << "Client left more than" << quint64(kMaxUnreadBytes) << "bytes of answers unread";
        cutOff();
    }
}

void DaemonLocalServerConnection::sendConnected(const QString &pubkey)
{
    writeJson({ { kType, QStringLiteral("connected") }, { QStringLiteral("pubkey"), pubkey } });
}

void DaemonLocalServerConnection::sendDisconnected()
{
    writeJson({ { kType, QStringLiteral("disconnected") } });
}

void DaemonLocalServerConnection::sendBackendFailure(DaemonError reason)
{
    writeJson({ { kType, QStringLiteral("backendFailure") }, { QStringLiteral("errorCode"), int(reason) } });
}

} // namespace corvel
