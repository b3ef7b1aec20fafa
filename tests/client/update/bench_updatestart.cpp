/*
 * Times an update from the check to the first installer bytes, and measures how resident memory
 * grows during a whole download. initTestCase() has a stub host serve a manifest and a generated
 * installer body of the same size. Each measurement then makes its own updater, whose status
 * callback starts the download as soon as an update is available and takes the samples. The test
 * body meanwhile waits in the event loop and checks the result afterwards.
 */
#include <QTest>

#include <algorithm>

#include "client/update/kyupdater.h"
#include "tests/support/fixtureunavailable.h"
#include "updatetestkit.h"

using namespace corvel;
using namespace updatetest;

namespace {

// The size of the file this process has open in the folder, named or not.
qint64 bytesOnDiskIn(const QString &folder)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // An open file without a name has a link target that doesn't exist, and QDir lists such broken
    // links only with the System filter.
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        const QFileInfo descriptor(descriptors.filePath(name));
        // The slash keeps a sibling folder out: "data/1" is also the start of "data/10".
        if (descriptor.symLinkTarget().startsWith(folder + u'/'))
            return descriptor.size();
    }
    return -1;
}

} // namespace

// From the user's "check for updates" through "available" and the start of
// the download to the first installer bytes on disk, over loopback TLS; and
// the memory the updater holds while a large installer streams in.
class BenchUpdateStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checkToFirstInstallerBytes();
    void memoryWhileStreaming();

private:
    std::unique_ptr<KyUpdater> makeUpdater(const QString &dataFolder);

    UpdateHost m_host;
    QTemporaryDir m_data;
    ManualTimers m_timers;
    // Read once, so that the manifest, the served body and the final size checks agree.
    const qint64 m_installerBytes = benchInstallerBytes();
};

void BenchUpdateStart::initTestCase()
{
    const QString error = m_host.start();
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE("the stub update host: " + error);
    m_host.serveManifest(toJson(m_host.manifest(m_installerBytes, generatedBodySha256(m_installerBytes))));
    StubAnswer installer;
    installer.generatedBytes = m_installerBytes;
    m_host.stub().script("GET", kInstallerPath, { installer });
}

std::unique_ptr<KyUpdater> BenchUpdateStart::makeUpdater(const QString &dataFolder)
{
    auto updater = std::make_unique<KyUpdater>(kCurrentVersion, m_host.sources());
    updater->setTimings(m_timers.timings());
    updater->setDataFolder(dataFolder);
    return updater;
}

void BenchUpdateStart::checkToFirstInstallerBytes()
{
    QList<double> runs;
    QList<double> toAvailable;
    for (int run = 0; run < 20; ++run) {
        // A folder of its own for each run, so that no run finds the files of an earlier one.
        auto updater = makeUpdater(m_data.filePath(QString::number(run)));
        KyUpdater *raw = updater.get();
        QElapsedTimer clock;
        // Negative until the first bytes arrive; the callback relies on this to keep the first
        // time and ignore later progress.
        qint64 firstBytesNs = -1;
        raw->statusCallback = [&] {
            if (raw->state() == u"available") {
                toAvailable << clock.nsecsElapsed() / 1e6;
                raw->startDownload();
            }
            else if (raw->state() == u"downloading" && raw->status().value("received").toLongLong() > 0
                     && firstBytesNs < 0)
                firstBytesNs = clock.nsecsElapsed();
        };
        clock.start();
        raw->checkForUpdate(true);
        // The wait also ends when the updater is no longer busy, so a failed check is reported at
        // once with its state instead of after 20 seconds.
        QVERIFY(QTest::qWaitFor([&] { return firstBytesNs >= 0 || !raw->status().value("busy").toBool(); }, 20000));
        QVERIFY2(firstBytesNs >= 0, qPrintable(raw->state()));
        // The bytes counted are on disk, in the unfinished (here unnamed) copy
        // in the installer's folder.
        QVERIFY(bytesOnDiskIn(QFileInfo(raw->installerPath()).path()) > 0);
        runs << firstBytesNs / 1e6;
    }
    std::sort(runs.begin(), runs.end());
    std::sort(toAvailable.begin(), toAvailable.end());
    // One sample per run: a repeated "available" would add another and shift the median, which is
    // the mean of the tenth and eleventh sorted values.
    QCOMPARE(toAvailable.size(), 20);
    qInfo("FIGURE: check to available, median of 20: %.2f ms", (toAvailable[9] + toAvailable[10]) / 2);
    qInfo("FIGURE: check to first installer bytes, median of 20: %.2f ms (fastest %.2f, slowest %.2f)",
          (runs[9] + runs[10]) / 2, runs.first(), runs.last());
}

void BenchUpdateStart::memoryWhileStreaming()
{
    auto updater = makeUpdater(m_data.filePath(QStringLiteral("full")));
    KyUpdater *raw = updater.get();
    qint64 startKiB = -1;
    qint64 peakKiB = 0;
    raw->statusCallback = [&] {
        if (raw->state() == u"available") {
            startKiB = residentKiB();
            raw->startDownload();
        }
        // Sampled at status changes, so a peak between two of them isn't seen.
        peakKiB = std::max(peakKiB, residentKiB());
    };
    QElapsedTimer clock;
    clock.start();
    raw->checkForUpdate(true);
    QVERIFY(QTest::qWaitFor([&] { return raw->state() != u"checking" && !raw->status().value("busy").toBool(); },
                            600000));
    QCOMPARE(raw->status().value("received").toLongLong(), m_installerBytes);
    QCOMPARE(QFileInfo(raw->installerPath()).size(), m_installerBytes);
    qInfo("FIGURE: resident memory while %lld MiB stream in: start %lld KiB, peak %lld KiB, growth %lld KiB "
          "(%.1f s for the whole installer)",
          m_installerBytes / 1048576, startKiB, peakKiB, peakKiB - startKiB, clock.elapsed() / 1000.0);
    // The limit is 16 MiB in KiB. A 100 MiB installer kept whole in memory would add about 102400
    // KiB and fail.
    QVERIFY(peakKiB - startKiB < 16 * 1024);
}

QTEST_GUILESS_MAIN(BenchUpdateStart)
#include "bench_updatestart.moc"
