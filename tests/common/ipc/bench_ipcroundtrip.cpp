// One bool slot of the service interface, called on a worker thread to the
// recording service in another process over the local socket, as the
// client's connection calls it (IpcClient::ask: the answer read on the
// socket, then the thread's events that came meanwhile handled). The
// stand-in answers on the thread that reads the connection, with the
// service's event dispatcher, as the service answers such a call (by the
// connection's device, DirectAnswers). Against it, in the same run and on the
// same worker thread, a raw ping-pong over a Unix socket pair with a process
// that answers each message: the same bytes each way as one call and its
// answer (counted on the replica's socket), each side blocking in read and
// write, nothing else. The two take turns in blocks, either going first, and
// the figure is the median of the blocks' ratios of the medians (goal: 2 or
// less), beside each side's median and 99th percentile, and what each side
// of either spends on a CPU per round trip (from the threads' schedstat).

#include <QTest>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <optional>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "common/ipc/ipcclient.h"
#include "common/ipc/rep_ipc_interface_replica.h"
#include "tests/support/benchscale.h"
#include "tests/support/buildpath.h"
#include "workerthread.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

constexpr int kWarmUpCalls = 200;

// Calls per block and blocks per side; the suite runs a short round.
int callsPerBlock()
{
    return kyFullBenchmark() ? 1000 : 500;
}
int blocks()
{
    return kyFullBenchmark() ? 10 : 2;
}

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Time on a CPU, in nanoseconds, of the threads whose schedstat files are
// given (the first number of each), 0 for any that cannot be read.
qint64 cpuNs(const QStringList &schedstatFiles)
{
    qint64 total = 0;
    for (const QString &path : schedstatFiles) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            total += file.readLine().split(' ').value(0).toLongLong();
    }
    return total;
}

// Every thread of a process.
QStringList threadsOf(qint64 pid)
{
    QStringList files;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files << tasks + '/' + thread + QStringLiteral("/schedstat");
    return files;
}

// The CPU time of both sides of a block of round trips, per round trip.
struct SideCosts
{
    double callerUs = 0;
    double peerUs = 0;
};

template <typename T>
T percentile(QList<T> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const qsizetype index = qMin<qsizetype>(values.size() - 1, qsizetype(fraction * values.size()));
    return values.at(index);
}

bool readExactly(int fd, char *into, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, into, size_t(size));
        if (n <= 0)
            return false;
        into += n;
        size -= n;
    }
    return true;
}

bool writeExactly(int fd, const char *from, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, from, size_t(size));
        if (n <= 0)
            return false;
        from += n;
        size -= n;
    }
    return true;
}

// A process at the other end of a Unix socket pair that answers each message
// of `request` bytes with one of `reply` bytes, until the pair closes.
class RawPeer
{
public:
    RawPeer(qsizetype request, qsizetype reply) : m_request(request), m_reply(reply)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only what is safe after a fork of a threaded process.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1);
            ::close(pair[0]);
            char buffer[65536];
            if (request > qsizetype(sizeof buffer) || reply > qsizetype(sizeof buffer))
                ::_exit(1);
            while (readExactly(pair[1], buffer, request) && writeExactly(pair[1], buffer, reply)) {
            }
            ::_exit(0);
        }
        ::close(pair[1]);
        if (m_pid < 0) {
            ::close(pair[0]);
            return;
        }
        m_fd = pair[0];
        m_message = QByteArray(qMax(request, reply), 'k');
    }

    ~RawPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool isReady() const { return m_fd >= 0; }
    pid_t pid() const { return m_pid; }

    // One message and its answer, in nanoseconds; nothing when the peer is gone.
    std::optional<qint64> roundTrip()
    {
        const qint64 start = monotonicNs();
        if (!writeExactly(m_fd, m_message.constData(), m_request) || !readExactly(m_fd, m_message.data(), m_reply))
            return std::nullopt;
        return monotonicNs() - start;
    }

private:
    qsizetype m_request;
    qsizetype m_reply;
    QByteArray m_message;
    pid_t m_pid = -1;
    int m_fd = -1;
};

} // namespace

class BenchIpcRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        qputenv("KY_SERVICE_IMAGE", ky::test::buildPath("KY_RECORDING_IPC_SERVICE").toLocal8Bit());
        m_service.start(ky::test::buildPath("KY_RECORDING_IPC_SERVICE"), {});
        QVERIFY(m_service.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_service.canReadLine(); }, 10000));
        QCOMPARE(m_service.readLine().trimmed(), QByteArray("listening"));
    }

    void boolSlotRoundTripAgainstRawSocket()
    {
        WorkerThread worker;
        QSharedPointer<IpcInterfaceReplica> service;
        QVERIFY(worker.run([&] { service = IpcClient::Interface(); }));
        QVERIFY2(service && service->isReplicaValid(), "the recording service gave no valid replica");

        // Blocks of calls, each answered before the next; the failure names
        // the call that got no answer.
        QString failure;
        const QStringList callerThread { QStringLiteral("/proc/thread-self/schedstat") };
        qint64 callerCpuNs = 0;
        const auto callBlock = [&](int calls, QList<qint64> *roundTripsNs) {
            return worker.run(
                [&] {
                    const qint64 cpuBefore = cpuNs(callerThread);
                    const auto counted = qScopeGuard([&] { callerCpuNs = cpuNs(callerThread) - cpuBefore; });
                    for (int i = 0; i < calls; ++i) {
                        const qint64 start = monotonicNs();
                        const bool answered = IpcClient::ask("flushDns", 30000);
                        const qint64 elapsed = monotonicNs() - start;
                        if (!answered) {
                            failure = QStringLiteral("flushDns call %1 of the block got no true answer").arg(i);
                            return;
                        }
                        if (roundTripsNs)
                            *roundTripsNs << elapsed;
                    }
                },
                300000);
        };
        QVERIFY(callBlock(kWarmUpCalls, nullptr));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        // The bytes of one call and its answer on the replica's socket: what
        // the call sends, and what waits to be read once the answer is in,
        // before the replica reads it.
        qsizetype requestBytes = 0;
        qsizetype replyBytes = 0;
        QVERIFY(worker.run([&] {
            QLocalSocket *socket = service->node() ? service->node()->findChild<QLocalSocket *>() : nullptr;
            if (!socket || socket->socketDescriptor() < 0) {
                failure = QStringLiteral("the replica's socket is not found");
                return;
            }
            qint64 sent = 0;
            const QMetaObject::Connection counting
                    = QObject::connect(socket, &QIODevice::bytesWritten, [&sent](qint64 bytes) { sent += bytes; });
            QRemoteObjectPendingReply<bool> reply = service->flushDns();
            socket->flush();
            pollfd answer { int(socket->socketDescriptor()), POLLIN, 0 };
            int waiting = 0;
            if (::poll(&answer, 1, 30000) == 1)
                ::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting);
            const bool answered = reply.waitForFinished(30000) && reply.returnValue();
            QObject::disconnect(counting);
            requestBytes = qsizetype(sent);
            replyBytes = waiting;
            if (!answered || sent <= 0 || waiting <= 0)
                failure = QStringLiteral("the call's bytes were not counted (%1 out, %2 back)").arg(sent).arg(waiting);
        }));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        RawPeer raw(requestBytes, replyBytes);
        QVERIFY2(raw.isReady(), "no socket pair or no process to answer it");
        QString rawFailure;
        // On the same thread as the calls, so that both sides of a pair wait
        // and wake alike.
        const auto rawBlock = [&](int calls, QList<qint64> *roundTripsNs) {
            return worker.run(
                           [&] {
                               const qint64 cpuBefore = cpuNs(callerThread);
                               const auto counted
                                       = qScopeGuard([&] { callerCpuNs = cpuNs(callerThread) - cpuBefore; });
                               for (int i = 0; i < calls; ++i) {
                                   const std::optional<qint64> elapsed = raw.roundTrip();
                                   if (!elapsed) {
                                       rawFailure = QStringLiteral("raw ping-pong %1 of the block got no answer").arg(i);
                                       return;
                                   }
                                   if (roundTripsNs)
                                       *roundTripsNs << *elapsed;
                               }
                           },
                           300000)
                && rawFailure.isEmpty();
        };
        QVERIFY2(rawBlock(kWarmUpCalls, nullptr), qPrintable(rawFailure));

        const int calls = callsPerBlock();
        QList<qint64> ipcNs, rawNs;
        QList<double> ratios;
        // Each side's time on a CPU per round trip, summed over the blocks.
        SideCosts ipcCost, rawCost;
        const QStringList serviceThreads = threadsOf(m_service.processId());
        const QStringList rawPeerThreads = threadsOf(raw.pid());
        const auto measured = [&](SideCosts &cost, const QStringList &peerThreads, const std::function<bool()> &block) {
            const qint64 peerBefore = cpuNs(peerThreads);
            if (!block())
                return false;
            cost.callerUs += double(callerCpuNs) / 1e3 / calls / blocks();
            cost.peerUs += double(cpuNs(peerThreads) - peerBefore) / 1e3 / calls / blocks();
            return true;
        };
        for (int block = 0; block < blocks(); ++block) {
            QList<qint64> ipcBlock, rawBlockNs;
            const auto measureIpc = [&] {
                return measured(ipcCost, serviceThreads,
                                [&] { return callBlock(calls, &ipcBlock) && failure.isEmpty(); });
            };
            const auto measureRaw = [&] {
                return measured(rawCost, rawPeerThreads, [&] { return rawBlock(calls, &rawBlockNs); });
            };
            bool measured = false;
            if (block % 2 == 0)
                measured = measureIpc() && measureRaw();
            else
                measured = measureRaw() && measureIpc();
            QVERIFY2(measured, qPrintable(QStringLiteral("block %1: %2").arg(block).arg(failure.isEmpty() ? rawFailure : failure)));
            ratios << double(percentile(ipcBlock, 0.5)) / double(percentile(rawBlockNs, 0.5));
            ipcNs << ipcBlock;
            rawNs << rawBlockNs;
        }
        QVERIFY(worker.run([&] { service.reset(); }));

        QFile load(QStringLiteral("/proc/loadavg"));
        const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
        qInfo("IPC round trip (flushDns, %lld bytes out, %lld back), %d calls: p50 %.1f us, p99 %.1f us; raw Unix "
              "socket ping-pong of the same bytes: p50 %.1f us, p99 %.1f us; paired ratio of the p50s %.2f (median of "
              "%lld blocks, goal <= 2); load average %s",
              static_cast<long long>(requestBytes), static_cast<long long>(replyBytes), int(ipcNs.size()),
              percentile(ipcNs, 0.5) / 1e3, percentile(ipcNs, 0.99) / 1e3, percentile(rawNs, 0.5) / 1e3,
              percentile(rawNs, 0.99) / 1e3, percentile(ratios, 0.5), static_cast<long long>(ratios.size()),
              loadAverage.constData());
        // Hop by hop: what each side spends on a CPU per round trip (the rest
        // of the round trip is the wake-ups between them).
        qInfo("time on a CPU per round trip: IPC caller %.1f us, service %.1f us; raw caller %.1f us, peer %.1f us",
              ipcCost.callerUs, ipcCost.peerUs, rawCost.callerUs, rawCost.peerUs);
    }

    void cleanupTestCase()
    {
        m_service.kill();
        m_service.waitForFinished();
    }

private:
    QTemporaryDir m_tmp;
    ky::test::TestProcess m_service;
};

QTEST_GUILESS_MAIN(BenchIpcRoundTrip)
#include "bench_ipcroundtrip.moc"
