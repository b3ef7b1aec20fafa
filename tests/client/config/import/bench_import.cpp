#include "importfixture.h"
#include "importinputs.h"

#include <QStandardPaths>
#include <QTest>

namespace {

void importOne(ImportFixture &fixture, int n)
{
    fixture.controller->importConfig(fixture.controller->extractConfigFromData(mixedImportInput(n)).config);
}

} // namespace

class BenchImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void thousandImportsOneAfterAnother();
    void oneImport_data();
    void oneImport();
    void extractionAlone_data();
    void extractionAlone();
    void repositoryWriteAlone_data();
    void repositoryWriteAlone();
};

void BenchImport::thousandImportsOneAfterAnother()
{
    ImportFixture fixture;
    QBENCHMARK_ONCE {
        for (int n = 0; n < 1000; ++n)
            importOne(fixture, n);
    }
    QCOMPARE(fixture.servers->serversCount(), 1000);
}

static void addListSizes()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("empty list") << 0;
    QTest::newRow("1000 servers") << 1000;
}

void BenchImport::oneImport_data()
{
    addListSizes();
}

// One import into a list of the given size: the whole-list write and little else.
void BenchImport::oneImport()
{
    QFETCH(int, stored);
    ImportFixture fixture;
    for (int n = 0; n < stored; ++n)
        importOne(fixture, n);
    int n = 100000;
    QBENCHMARK {
        importOne(fixture, n++);
    }
}

void BenchImport::extractionAlone_data()
{
    addListSizes();
}

// Recognising an input; only naming an unnamed record asks the list.
void BenchImport::extractionAlone()
{
    QFETCH(int, stored);
    ImportFixture fixture;
    for (int n = 0; n < stored; ++n)
        importOne(fixture, n);
    int n = 0;
    QBENCHMARK {
        fixture.controller->extractConfigFromData(mixedImportInput(n++));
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
    for (int n = 0; n < stored; ++n)
        importOne(fixture, n);
    const QJsonObject record = fixture.controller->extractConfigFromData(mixedImportInput(1)).config;
    QBENCHMARK {
        fixture.servers->addServer(QString(), record, corvel::getConfigType(record));
    }
}

QTEST_GUILESS_MAIN(BenchImport)
#include "bench_import.moc"
