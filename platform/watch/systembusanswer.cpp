#include "platform/watch/systembusanswer.h"

#include <QUrl>

#include <unistd.h>

namespace corvel::platform {

namespace {

// As libdbus and Qt take it.
const QString kDefaultSystemBus = QStringLiteral("unix:path=/var/run/dbus/system_bus_socket");

} // namespace

SystemBusAnswer::SystemBusAnswer(QObject *parent)
    : QObject(parent), m_outcome(Failure::refused("system bus", "the daemon has not answered"))
{
    connect(&m_socket, &QLocalSocket::connected, this, [this] {
        // The login's first line; the daemon's reply to it is the answer.
        m_socket.write(QByteArray(1, '\0') + "AUTH EXTERNAL "
                       + QByteArray::number(qulonglong(::geteuid())).toHex() + "\r\n");
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, [this] { finish({}); });
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this] {
        finish(Failure::refused("system bus", m_socket.errorString().toStdString()));
    });
}

void SystemBusAnswer::ask()
{
    const QByteArray configured = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const QString socket = socketOf(configured.isEmpty() ? kDefaultSystemBus : QString::fromUtf8(configured));
    if (socket.isEmpty()) {
        finish(Failure::refused("system bus", "no unix socket in its address"));
        return;
    }
    if (socket.startsWith(QLatin1Char('@'))) {
        m_socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        m_socket.connectToServer(socket.mid(1));
    } else {
        m_socket.connectToServer(socket);
    }
}

QString SystemBusAnswer::socketOf(const QString &addresses)
{
    for (const QString &address : addresses.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!address.startsWith(QLatin1String("unix:")))
            continue;
        for (const QString &pair : address.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            // Values are percent-escaped.
            const QString value = QUrl::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
            if (value.isEmpty())
                continue;
            if (key == QLatin1String("path"))
                return value;
            if (key == QLatin1String("abstract"))
                return QLatin1Char('@') + value;
        }
    }
    return {};
}

void SystemBusAnswer::finish(Status outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = std::move(outcome);
    m_socket.abort();
    emit answered();
}

} // namespace corvel::platform
