// Throughput of the tun2socks output scanner on output shaped like the
// program's own log, fed in 4 KiB chunks to both streams.
#include <QTest>

#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"

using namespace corvel;

class BenchTun2SocksScanner : public QObject
{
    Q_OBJECT

    QByteArray m_output;

private slots:
    void initTestCase()
    {
        const QList<QByteArray> lines = {
            "time=\"2026-01-01T10:00:00Z\" level=info msg=\"[TCP] 10.33.0.2:51234 <-> 142.250.74.14:443\"\n",
            "time=\"2026-01-01T10:00:00Z\" level=info msg=\"[UDP] 10.33.0.2:53124 <-> 1.1.1.1:53\"\n",
            "time=\"2026-01-01T10:00:01Z\" level=warning msg=\"[TCP] dial 10.33.0.2:51240: connection reset by peer\"\n",
            "time=\"2026-01-01T10:00:01Z\" level=debug msg=\"[STACK] tun://tun2 <-> socks5://127.0.0.1:10808 conn closed\"\n",
        };
        const qsizetype size = 64 * 1024 * 1024;
        m_output.reserve(size);
        // Whole lines are added until the size is reached, so the last may overshoot. The cut
        // below leaves exactly 64 MiB, which is 16384 full chunks, 8192 for each stream.
        for (int i = 0; m_output.size() < size; ++i)
            m_output += lines.at(i % lines.size());
        m_output.truncate(size);
    }

    void scan()
    {
        constexpr qsizetype kChunk = 4096;
        Tun2SocksOutputScanner scanner;
        QElapsedTimer clock;
        qint64 bytes = 0;
        qint64 nanoseconds = 0;
        // The body may run several times. The reset makes the scanner's count cover one pass,
        // while bytes and nanoseconds add up over all passes. Each chunk borrows m_output's
        // memory, so no copying is timed.
        QBENCHMARK {
            scanner.reset(QStringLiteral("tun2"));
            clock.start();
            for (qsizetype offset = 0; offset < m_output.size(); offset += kChunk)
                scanner.feed(QByteArray::fromRawData(m_output.constData() + offset, qMin(kChunk, m_output.size() - offset)),
                             int((offset / kChunk) % 2));
            nanoseconds += clock.nsecsElapsed();
            bytes += m_output.size();
        }
        QCOMPARE(scanner.observedBytes(), quint64(m_output.size()));
        // The sample lines must hold no pattern the scanner reports, so the figure is for output
        // without matches.
        QVERIFY(scanner.patternsSeen().isEmpty());
        // Bytes per nanosecond times 1000 is decimal megabytes per second: 67108864 bytes in
        // 33554432 ns give 2000.
        const double megabytesPerSecond = nanoseconds > 0 ? double(bytes) * 1000.0 / double(nanoseconds) : 0;
        qInfo("tun2socks scanner: %.0f MB/s over %lld MiB in 4 KiB chunks", megabytesPerSecond,
              qlonglong(m_output.size() / (1024 * 1024)));
    }
};

QTEST_GUILESS_MAIN(BenchTun2SocksScanner)
#include "bench_tun2socksscanner.moc"
