#include "importfixture.h"
#include "importinputs.h"

#include "client/config/import/diagnosticswriter.h"
#include "tests/support/benchscale.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <QElapsedTimer>

#include <ctime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void importOne(ImportFixture &fixture, int n)
{
    fixture.controller->importConfig(fixture.controller->extractConfigFromData(mixedImportInput(n)).config);
}

// Stores count records of the mixed inputs with one write, as a list saved
// earlier would be, and reads it back. Beyond the first thousand the records
// come again under new ids.
void prefill(ImportFixture &fixture, int count)
{
    static QJsonArray thousand;
    if (thousand.isEmpty()) {
        ImportFixture scratch;
        for (int n = 0; n < 1000; ++n)
            thousand.append(scratch.controller->extractConfigFromData(mixedImportInput(n)).config);
    }
    QJsonArray records;
    for (int n = 0; n < count; ++n) {
        QJsonObject record = thousand.at(n % 1000).toObject();
        record.insert("storageServerId", QUuid::createUuid().toString(QUuid::WithoutBraces));
        records.append(record);
    }
    QVERIFY(fixture.settings->setValue(SecureServersRepository::kServersListKey, QJsonDocument(records).toJson()));
    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), count);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median time of a few calls, in milliseconds, after three calls that
// warm up caches and allocations. KY_BENCH_SAMPLES prints every sample.
double medianMs(const std::function<void()> &call, int times = 9)
{
    for (int i = 0; i < 3; ++i)
        call();
    QList<double> ms;
    for (int i = 0; i < times; ++i) {
        const double start = nowMs();
        call();
        ms.append(nowMs() - start);
    }
    if (qEnvironmentVariableIsSet("KY_BENCH_SAMPLES"))
        qInfo() << "samples, ms:" << ms;
    return median(ms);
}

// What a durable replacement of a file costs at least: the bytes written to
// a new file beside it, synced, and renamed over it. Milliseconds of wall
// time; nothing when a step failed.
std::optional<double> syncedReplaceMs(const QString &target, const QByteArray &bytes)
{
    const QByteArray path = QFile::encodeName(target);
    const QByteArray temporary = path + ".new";
    const double start = nowMs();
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    const bool synced = written == bytes.size() && ::fdatasync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed || ::rename(temporary.constData(), path.constData()) != 0)
        return std::nullopt;
    return nowMs() - start;
}

} // namespace

class BenchImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void importsOneAfterAnother_data();
    void importsOneAfterAnother();
    void oneImport_data();
    void oneImport();
    void oneImportAgainstSyncedReplace_data();
    void oneImportAgainstSyncedReplace();
    void extractionAlone_data();
    void extractionAlone();
    void repositoryWriteAlone_data();
    void repositoryWriteAlone();
    void importCostApartFromTheWriteByListSize_data();
    void importCostApartFromTheWriteByListSize();
    void diagnosticsShare();
};

void BenchImport::importsOneAfterAnother_data()
{
    QTest::addColumn<int>("count");
    if (kyFullBenchmark())
        QTest::newRow("1000 imports") << 1000;
    else
        QTest::newRow("100 imports") << 100;
}

void BenchImport::importsOneAfterAnother()
{
    QFETCH(int, count);
    ImportFixture fixture;
    QBENCHMARK_ONCE {
        for (int n = 0; n < count; ++n)
            importOne(fixture, n);
    }
    QCOMPARE(fixture.servers->serversCount(), count);
}

static void addListSizes()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("empty list") << 0;
    QTest::newRow("1000 servers") << 1000;
}

// Inputs by what they ask of the list: a named link, a file that needs a
// new server name, and a gateway record that is checked for duplicates.
static void addListSizesAndInputs()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("input");
    for (int stored : {0, 1000}) {
        const QByteArray list = stored ? "1000 servers" : "empty list";
        QTest::newRow(list + ", vless link") << stored << 1;
        QTest::newRow(list + ", OpenVPN file") << stored << 3;
        QTest::newRow(list + ", gateway record") << stored << 4;
    }
}

void BenchImport::oneImport_data()
{
    addListSizesAndInputs();
}

// One import into a list of the given size.
void BenchImport::oneImport()
{
    QFETCH(int, stored);
    QFETCH(int, input);
    ImportFixture fixture;
    prefill(fixture, stored);
    int n = 6000 + input;
    QBENCHMARK {
        importOne(fixture, n);
        n += 6;
    }
}

void BenchImport::oneImportAgainstSyncedReplace_data()
{
    QTest::addColumn<int>("input");
    QTest::newRow("vless link") << 1;
    QTest::newRow("OpenVPN file") << 3;
}

// One import into a list of 1,000 servers, from the text to the answer,
// against the least a durable write of the same settings costs: the file's
// bytes as the import left them, written beside it, synced and renamed (the
// settings' own folder, so the same disk and file system). Wall time, as the
// user waits for it; the two sides take turns, either going first, and the
// figure is the median of the pairs' ratios (goal: 1.2 or less). The
// import's diagnostics record is written, and the settings file it replaced
// closed, before the next measurement begins.
void BenchImport::oneImportAgainstSyncedReplace()
{
    QFETCH(int, input);
    ImportFixture fixture;
    prefill(fixture, 1000);
    const QString baselineFile = QFileInfo(fixture.settingsFile()).dir().filePath(QStringLiteral("baseline.conf"));
    const auto removeBaseline = qScopeGuard([&] { QFile::remove(baselineFile); });
    int n = 6000 + input;
    QString failure;
    // From the input's text to the answer; the text is made before the
    // clock starts (making it compresses and encodes much more than the
    // import reads).
    const auto importMs = [&]() -> double {
        const QString text = mixedImportInput(n);
        n += 6;
        const double start = nowMs();
        fixture.controller->importConfig(fixture.controller->extractConfigFromData(text).config);
        const double ms = nowMs() - start;
        corvel::waitForImportDiagnostics();
        // The replaced settings file is freed after the answer; the baseline
        // does not share the machine with that.
        QThreadPool::globalInstance()->waitForDone();
        return ms;
    };
    QByteArray settingsBytes;
    const auto replaceMs = [&]() -> double {
        QFile settings(fixture.settingsFile());
        if (!settings.open(QIODevice::ReadOnly)) {
            failure = QStringLiteral("the settings file %1 cannot be read").arg(settings.fileName());
            return -1;
        }
        settingsBytes = settings.readAll();
        const std::optional<double> ms = syncedReplaceMs(baselineFile, settingsBytes);
        if (!ms)
            failure = QStringLiteral("write, fdatasync and rename of %1 failed").arg(baselineFile);
        return ms.value_or(-1);
    };
    // Caches, allocations and the baseline file's first creation.
    for (int i = 0; i < 3; ++i) {
        importMs();
        QVERIFY2(replaceMs() > 0, qPrintable(failure));
    }
    const int pairs = kyFullBenchmark() ? 31 : 5;
    QList<double> imports, replaces, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        double import = 0;
        double replace = 0;
        if (pair % 2 == 0) {
            import = importMs();
            replace = replaceMs();
        } else {
            replace = replaceMs();
            import = importMs();
        }
        QVERIFY2(replace > 0, qPrintable(QStringLiteral("pair %1, the synced write: %2").arg(pair).arg(failure)));
        imports << import;
        replaces << replace;
        ratios << import / replace;
    }
    QCOMPARE(fixture.servers->serversCount(), 1000 + 3 + pairs);
    qInfo().noquote() << QStringLiteral("FIGURE: %1 into 1000 servers: import %2 ms, write+fdatasync+rename of the "
                                        "same %3 bytes %4 ms (medians), paired ratio %5 (median of %6, goal <= 1.2)")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(median(imports), 0, 'f', 2)
                             .arg(settingsBytes.size())
                             .arg(median(replaces), 0, 'f', 2)
                             .arg(median(ratios), 0, 'f', 2)
                             .arg(ratios.size());
}

void BenchImport::extractionAlone_data()
{
    addListSizesAndInputs();
}

// Recognising an input; only naming an unnamed record asks the list.
void BenchImport::extractionAlone()
{
    QFETCH(int, stored);
    QFETCH(int, input);
    ImportFixture fixture;
    prefill(fixture, stored);
    const QString data = mixedImportInput(6000 + input);
    QBENCHMARK {
        fixture.controller->extractConfigFromData(data);
    }
}

void BenchImport::repositoryWriteAlone_data()
{
    addListSizes();
}

// The repository's own cost of adding one server, for comparison.
void BenchImport::repositoryWriteAlone()
{
    QFETCH(int, stored);
    ImportFixture fixture;
    prefill(fixture, stored);
    const QJsonObject record = fixture.controller->extractConfigFromData(mixedImportInput(1)).config;
    QBENCHMARK {
        fixture.servers->addServer(QString(), record, corvel::getConfigType(record));
    }
}

void BenchImport::importCostApartFromTheWriteByListSize_data()
{
    QTest::addColumn<int>("input");
    QTest::newRow("vless link") << 1;
    QTest::newRow("OpenVPN file") << 3;
    QTest::newRow("gateway record") << 4;
}

// One import into lists of 10, 1,000 and 10,000 servers, less the whole-list
// write every change makes, timed inside the same import so that the write's
// own variation does not hide the rest. Times are the thread's processor time
// (the import's diagnostics are written on their own thread).
//
// What is left reaches the list only through hashed look-ups and appends, and
// does not grow with it. Its steps cost more right after a large write,
// though: the write streams the whole list's text (megabytes at 10,000
// servers) through the caches and the allocator, so the steps that follow
// (the diagnostics record, the input's shape, the time stamps), which never
// touch the list, run cold. Profiled, that was all of the growth: with the
// write left out the rest stays flat. So the lists take turns, one import
// each per round, the rounds going through every order of the lists, so that
// each list's import follows each list's write about as often; the figure is
// the median of each round's ratio to the 10-server list (load on the machine
// cancels out too). The absolute medians beside it come from the same mix.
void BenchImport::importCostApartFromTheWriteByListSize()
{
    QFETCH(int, input);
    // Each change at 10,000 servers writes for about a second: bench.sh only.
    const QList<int> listSizes = kyFullBenchmark() ? QList<int>{10, 1000, 10000} : QList<int>{10, 1000};
    const qsizetype lists = listSizes.size();
    std::vector<std::unique_ptr<ImportFixture>> fixtures;
    for (int stored : listSizes) {
        fixtures.push_back(std::make_unique<ImportFixture>());
        prefill(*fixtures.back(), stored);
    }
    constexpr int kWarmUps = 3; // caches and allocations
    constexpr int kRounds = 18; // whole cycles of the orders of two or three lists
    const int rounds = kWarmUps + kRounds;
    QList<QList<double>> imports(lists), writes(lists), rests(lists), ratios(lists);
    std::vector<qsizetype> order(static_cast<size_t>(lists));
    std::iota(order.begin(), order.end(), 0);
    int n = 6000 + input;
    for (int round = 0; round < rounds; ++round) {
        QList<double> roundImports(lists), roundWrites(lists);
        for (const qsizetype list : order) {
            ImportFixture &fixture = *fixtures[size_t(list)];
            fixture.servers->writeMs = 0;
            const double start = WriteTimedServersRepository::threadCpuMs();
            importOne(fixture, n);
            roundImports[list] = WriteTimedServersRepository::threadCpuMs() - start;
            roundWrites[list] = fixture.servers->writeMs;
        }
        n += 6;
        std::next_permutation(order.begin(), order.end());
        if (round < kWarmUps)
            continue;
        const double smallestRest = std::max(roundImports[0] - roundWrites[0], 0.001);
        for (qsizetype list = 0; list < lists; ++list) {
            const double rest = std::max(roundImports[list] - roundWrites[list], 0.001);
            imports[list] << roundImports[list];
            writes[list] << roundWrites[list];
            rests[list] << rest;
            ratios[list] << rest / smallestRest;
        }
    }
    for (qsizetype list = 0; list < lists; ++list) {
        qInfo().noquote() << QStringLiteral("FIGURE: %1 into %2 servers (thread CPU): import %3 ms, whole-list write "
                                            "%4 ms, rest %5 ms, rest vs 10 servers %6x (median of %7 paired rounds)")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                 .arg(listSizes[list])
                                 .arg(median(imports[list]), 0, 'f', 2)
                                 .arg(median(writes[list]), 0, 'f', 2)
                                 .arg(median(rests[list]), 0, 'f', 3)
                                 .arg(median(ratios[list]), 0, 'f', 2)
                                 .arg(ratios[list].size());
        QCOMPARE(fixtures[size_t(list)]->servers->serversCount(), listSizes[list] + rounds);
    }
}

// The diagnostics file of one attempt: what the extraction pays (handing the
// bytes over) and what the writer thread does after it (write and rename,
// no sync).
void BenchImport::diagnosticsShare()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray bytes = QByteArray("{\"stage\": \"extraction\", \"parsed\": true}").repeated(32);
    QList<double> handOvers;
    const double whole = medianMs([&] {
        QElapsedTimer timer;
        timer.start();
        corvel::writeImportDiagnosticsLater(folder.path(), bytes, false);
        handOvers.append(timer.nsecsElapsed() / 1e6);
        corvel::waitForImportDiagnostics();
    });
    std::sort(handOvers.begin(), handOvers.end());
    const double handOver = handOvers.at(handOvers.size() / 2);
    qInfo().noquote() << QStringLiteral("FIGURE: diagnostics of one attempt: extraction pays %1 ms, "
                                        "the writer thread %2 ms (write and rename)")
                             .arg(handOver, 0, 'f', 3)
                             .arg(whole, 0, 'f', 2);
}

QTEST_GUILESS_MAIN(BenchImport)
#include "bench_import.moc"
