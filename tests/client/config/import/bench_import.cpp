#include "importfixture.h"
#include "importinputs.h"

#include <QStandardPaths>
#include <QTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

void importOne(ImportFixture &fixture, int n)
{
    fixture.controller->importConfig(fixture.controller->extractConfigFromData(mixedImportInput(n)).config);
}

// Stores the records of the first count mixed inputs with one write, as a
// list saved earlier would be, and reads it back.
void prefill(ImportFixture &fixture, int count)
{
    static QByteArray list;
    if (list.isEmpty()) {
        ImportFixture scratch;
        QJsonArray records;
        for (int n = 0; n < 1000; ++n) {
            QJsonObject record = scratch.controller->extractConfigFromData(mixedImportInput(n)).config;
            record.insert("storageServerId", QUuid::createUuid().toString(QUuid::WithoutBraces));
            records.append(record);
        }
        list = QJsonDocument(records).toJson();
    }
    QJsonArray records = QJsonDocument::fromJson(list).array();
    while (records.size() > count)
        records.removeLast();
    QVERIFY(fixture.settings->setValue(SecureServersRepository::kServersListKey, QJsonDocument(records).toJson()));
    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), count);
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

QTEST_GUILESS_MAIN(BenchImport)
#include "bench_import.moc"
