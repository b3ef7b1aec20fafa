#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "platform/faults/result.h"

struct pollfd;

namespace corvel::platform {

// The client end of the pipe a paired updater creates under a nonce: opened
// once it exists, in message mode, one message written and one read, each
// within its limit. Closed when the object ends, on every path. Blocking:
// for a worker thread.
class UpdateReadyPipe
{
public:
    // Every wait of the exchange; tests shorten or observe them.
    struct Waits
    {
        int openAttempts = 100;
        int retryDelayMs = 100;
        int writeLimitMs = 5000;
        int readLimitMs = 90000;
        // Between two open attempts.
        std::function<void(int ms)> sleep;
        // Waits for one descriptor like poll(2).
        std::function<int(pollfd *descriptor, int timeoutMs)> poll;

        static Waits product();
    };

    explicit UpdateReadyPipe(Waits waits = Waits::product());
    ~UpdateReadyPipe();
    UpdateReadyPipe(const UpdateReadyPipe &) = delete;
    UpdateReadyPipe &operator=(const UpdateReadyPipe &) = delete;

    // Where the updater of this nonce listens: "KYUpdate-ready-<nonce>" in
    // the user's runtime folder. The nonce must have been checked already.
    static QString pathFor(const QByteArray &nonce);

    // Connects, trying again while the pipe is not there yet or busy; the
    // call that failed and its errno otherwise ("connect" with ENOENT,
    // ECONNREFUSED or EAGAIN when it stayed so through every attempt).
    Status open(const QByteArray &nonce);
    // The process that created the pipe, as the system reports it for the
    // open connection; empty when not open or unknown.
    std::optional<qint64> serverProcessId() const;
    // The whole message in one write within the write limit; "poll" with
    // ETIMEDOUT when the pipe took none, "send" with EMSGSIZE when it took
    // part of it.
    Status write(const QByteArray &message);
    // One message of at most `capacity` bytes within the read limit; "poll"
    // with ETIMEDOUT when none came, "recv" with ENODATA for an empty
    // message or the end, with EMSGSIZE for a longer one.
    Result<QByteArray> read(int capacity);

private:
    void close();
    Status waitFor(short events, int limitMs);

    Waits m_waits;
    int m_fd = -1;
};

} // namespace corvel::platform
