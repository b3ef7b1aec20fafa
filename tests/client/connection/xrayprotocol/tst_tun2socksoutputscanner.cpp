/*
 * Feeds made-up tun2socks output to a Tun2SocksOutputScanner and checks what it reports: whether
 * the line announcing the network stack was seen, which fault texts turned up, and how many bytes
 * went by. Most cases go through a helper that resets a scanner for a device name and then feeds
 * it the chunks in order, each tagged with its stream. The rows pin down one difference: the
 * readiness marker has to complete within one stream, while a fault text may run from one stream
 * into the other.
 */
#include <QTest>
#include <QRandomGenerator>

#include "client/connection/xrayprotocol/tun2socksoutputscanner.h"

using namespace corvel;

namespace {

// Chunks as (stream, bytes).
using Chunks = QList<QPair<int, QByteArray>>;
constexpr int kOut = Tun2SocksOutputScanner::StandardOutput;
constexpr int kErr = Tun2SocksOutputScanner::StandardError;

Tun2SocksOutputScanner scanned(const Chunks &chunks, const QString &device = QStringLiteral("tun2"))
{
    Tun2SocksOutputScanner scanner;
    // Comes before any feed, since the marker looked for contains the device name.
    scanner.reset(device);
    for (const auto &[stream, bytes] : chunks)
        scanner.feed(bytes, stream);
    return scanner;
}

int patternIndex(const QByteArray &text)
{
    const auto &patterns = Tun2SocksOutputScanner::patterns();
    // A text that is not in the list gives the index one past the last pattern, which callers must
    // rule out before using it.
    return int(std::find(patterns.begin(), patterns.end(), text) - patterns.begin());
}

} // namespace

// Qt Test runs each slot once per row of the slot of the same name ending in _data; a QFETCH must
// match its column in name and type.
class TestTun2SocksOutputScanner : public QObject
{
    Q_OBJECT

private slots:
    void readinessMarker_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<bool>("ready");
        const QByteArray line = "[STACK] tun://tun2 <-> socks5://127.0.0.1:10808\n";
        QTest::newRow("whole line") << Chunks { { kOut, line } } << true;
        QTest::newRow("on standard error only") << Chunks { { kErr, line } } << true;
        // Case is ignored in the device name too, and no line end is needed.
        QTest::newRow("mixed case") << Chunks { { kOut, "[Stack] TUN://Tun2 <-> SOCKS5://127.0.0.1:1" } } << true;
        QTest::newRow("byte by byte on one stream") << [&] {
            Chunks chunks;
            for (char c : line)
                chunks.append({ kOut, QByteArray(1, c) });
            return chunks;
        }() << true;
        // Cut after "[STACK] tun:", so neither stream holds the whole marker, although the bytes
        // joined in feeding order would.
        QTest::newRow("split across the streams") << Chunks { { kOut, line.left(12) }, { kErr, line.mid(12) } } << false;
        QTest::newRow("split, interleaved") << Chunks { { kOut, line.left(12) }, { kErr, "noise" }, { kOut, line.mid(12) } }
                                            << true;
        // The match breaks at the second "[" where "2" was due; that same byte has to begin the
        // new attempt.
        QTest::newRow("after a false start") << Chunks { { kOut, "[stack] tun://tun[stack] tun://tun2 <-> socks5://" } }
                                             << true;
        QTest::newRow("another device") << Chunks { { kOut, "[STACK] tun://tun3 <-> socks5://127.0.0.1:1" } } << false;
        QTest::newRow("without the proxy side") << Chunks { { kOut, "[STACK] tun://tun2 <-> " } } << false;
    }
    void readinessMarker()
    {
        QFETCH(Chunks, chunks);
        QFETCH(bool, ready);
        QCOMPARE(scanned(chunks).stackReady(), ready);
    }

    void unusableDeviceNamesNeverGetReady_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank inside") << QStringLiteral("tun 2");
        QTest::newRow("65 bytes") << QString(65, u'a');
        QTest::newRow("slash") << QStringLiteral("tun/2");
    }
    void unusableDeviceNamesNeverGetReady()
    {
        QFETCH(QString, device);
        // The line is well formed for the very name under test, so only the refusal of the name
        // can keep the scanner from getting ready.
        const QByteArray line = "[STACK] tun://" + device.toLatin1() + " <-> socks5://127.0.0.1:1\n";
        const Tun2SocksOutputScanner scanner = scanned({ { kOut, line } }, device);
        QVERIFY(scanner.readinessMarker().isEmpty());
        QVERIFY(!scanner.stackReady());
    }

    void longestUsableDeviceName()
    {
        // 64 bytes is the longest accepted name; the 65-byte row above is refused.
        const QString device(64, u'A');
        const QByteArray line = "[stack] tun://" + device.toLatin1() + " <-> socks5://";
        QVERIFY(scanned({ { kOut, line } }, device).stackReady());
    }

    void faultPatterns_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QByteArray>("pattern");
        QTest::newRow("busy, mixed case") << Chunks { { kErr, "open tun2: Device or Resource Busy" } } << QByteArray("resource busy");
        QTest::newRow("split across the streams") << Chunks { { kOut, "resource b" }, { kErr, "usy" } }
                                                  << QByteArray("resource busy");
        // After "conc" comes "o" instead of "u"; the scanner must fall back to "co", not to
        // nothing, or it misses the text.
        QTest::newRow("self-overlapping prefix") << Chunks { { kErr, "conconcurrent map writes" } }
                                                 << QByteArray("concurrent map");
        // The second "pan" is still pending when the first chunk ends, and "ic:" completes it.
        QTest::newRow("repeated prefix across chunks") << Chunks { { kErr, "panpan" }, { kErr, "ic: boom" } }
                                                       << QByteArray("panic:");
        QTest::newRow("network stack frame")
            << Chunks { { kErr, "GVISOR.DEV/GVISOR/pkg/tcpip/stack.(*nic).Deliver" } }
            << QByteArray("gvisor.dev/gvisor");
        QTest::newRow("closing") << Chunks { { kErr, "close of close of closed channel" } }
                                 << QByteArray("close of closed channel");
    }
    void faultPatterns()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QByteArray, pattern);
        const int index = patternIndex(pattern);
        // Catches a row whose text is not a pattern before its index reaches patternSeen().
        QVERIFY(index < Tun2SocksOutputScanner::kPatternCount);
        const Tun2SocksOutputScanner scanner = scanned(chunks);
        QVERIFY(scanner.patternSeen(index));
        // Comparing the whole set also shows that no other pattern was raised.
        QCOMPARE(scanner.patternsSeen(), QSet<QString>({ QString::fromLatin1(pattern) }));
    }

    void everyPatternIsSeenInItsOwnText()
    {
        for (int i = 0; i < Tun2SocksOutputScanner::kPatternCount; ++i) {
            const QByteArray text = Tun2SocksOutputScanner::patterns()[i];
            Tun2SocksOutputScanner scanner = scanned({ { kErr, "xx" + text.toUpper() + "yy" } });
            QVERIFY2(scanner.patternSeen(i), text.constData());
        }
    }

    void resetForgetsEverything()
    {
        Tun2SocksOutputScanner scanner = scanned({ { kErr, "panic: [stack] tun://tun2 <-> socks5://" } });
        QVERIFY(scanner.stackReady());
        scanner.reset(QStringLiteral("tun2"));
        QVERIFY(!scanner.stackReady());
        QVERIFY(scanner.patternsSeen().isEmpty());
        QCOMPARE(scanner.observedBytes(), 0u);
        // The two halves would join into a full marker if reset() kept a partial match.
        scanner.feed("[stack] tun://tu", kOut);
        scanner.reset(QStringLiteral("tun2"));
        scanner.feed("n2 <-> socks5://", kOut);
        QVERIFY(!scanner.stackReady());
    }

    // Random bytes neither complete the marker nor raise a fault they do not hold.
    void randomBytesRaiseNothingTheyDoNotHold()
    {
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(2024);
        for (int round = 0; round < 50; ++round) {
            QByteArray bytes(4096, Qt::Uninitialized);
            // Fills 1024 words of four bytes, which covers the whole uninitialized buffer.
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            Tun2SocksOutputScanner scanner = scanned({ { kOut, bytes.left(2000) }, { kErr, bytes.mid(2000) } });
            QVERIFY(!scanner.stackReady());
            const QByteArray lower = bytes.toLower();
            for (int i = 0; i < Tun2SocksOutputScanner::kPatternCount; ++i)
                QCOMPARE(scanner.patternSeen(i), lower.contains(Tun2SocksOutputScanner::patterns()[i]));
            // Both streams count towards one total: 2000 + 2096 = 4096.
            QCOMPARE(scanner.observedBytes(), quint64(bytes.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestTun2SocksOutputScanner)
#include "tst_tun2socksoutputscanner.moc"
