/*
 * Runs socat as a child process that answers UDP or TCP peers on 127.0.0.1. The constructor writes
 * the answer, picks a port and builds the command line but starts nothing, so the endpoint is
 * known before start() is called. start() succeeds once socat's own log says it is ready, so a
 * peer can send at once; received() then reads back what the shell script saved.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QTest>

#include "tests/support/process/testprocess.h"

// A socat responder on loopback: every peer's first bytes (as many as the
// test expects) are recorded in a file, then the prepared answer is sent
// back (none when it is empty). Started by the test, stopped by its pid.
class SocatResponder
{
public:
    enum class Kind { Udp, Tcp };

    SocatResponder(Kind kind, int expectedBytes, const QByteArray &answer) : m_kind(kind)
    {
        QFile answerFile(m_dir.filePath("answer"));
        answerFile.open(QIODevice::WriteOnly);
        answerFile.write(answer);
        answerFile.close();

        m_port = freePort();
        // With 4 expected bytes the script is head -c 4 into the received file, then cat of the
        // answer file. The answer therefore waits until those bytes are in or the peer's input
        // ends.
        const QString script = QStringLiteral("head -c %1 > '%2'; cat '%3'")
                                   .arg(expectedBytes)
                                   .arg(m_dir.filePath("received"), m_dir.filePath("answer"));
        const QString listener = kind == Kind::Udp
            ? QStringLiteral("UDP4-RECVFROM:%1,bind=127.0.0.1,fork").arg(m_port)
            : QStringLiteral("TCP4-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(m_port);
        m_process.setProgram(QStandardPaths::findExecutable("socat"));
        // Two -d options raise socat's log to the notice level, which carries the ready line
        // start() waits for.
        m_process.setArguments({"-d", "-d", listener, "SYSTEM:" + script});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~SocatResponder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // by its pid
            m_process.waitForFinished(5000);
        }
    }

    // False, with the cause, when socat is missing or does not come up.
    bool start(QString *cause)
    {
        if (m_process.program().isEmpty()) {
            *cause = "socat is not installed";
            return false;
        }
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            *cause = "socat did not start: " + m_process.errorString();
            return false;
        }
        const QByteArray ready = m_kind == Kind::Udp ? "receiving on" : "listening on";
        QByteArray log;
        m_process.setReadChannel(QProcess::StandardError);
        // The ready line may arrive split over several reads, so the log is accumulated; the five
        // seconds count anew after each piece of output.
        while (!log.contains(ready)) {
            if (!m_process.waitForReadyRead(5000)) {
                *cause = "socat did not listen: " + QString::fromLocal8Bit(log);
                return false;
            }
            log += m_process.readAllStandardError();
        }
        return true;
    }

    QString endpoint() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QByteArray received() const
    {
        QFile file(m_dir.filePath("received"));
        // A missing file gives a marker text, so a test can tell "no peer came" from "a peer sent
        // nothing".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<nothing>");
    }

private:
    quint16 freePort() const
    {
        if (m_kind == Kind::Udp) {
            QUdpSocket socket;
            socket.bind(QHostAddress::LocalHost, 0);
            return socket.localPort();
        }
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    ky::test::TestProcess m_process;
    quint16 m_port = 0;
};

Q_DECLARE_METATYPE(SocatResponder::Kind)
