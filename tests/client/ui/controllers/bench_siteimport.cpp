/*
 * Measures one import of a generated JSON site file through the UI controller, for 1,000 and
 * 10,000 sites, merging or replacing. Each row seeds the repository if it merges, starts the
 * fixture's controllers over it, writes the file and times a single import, then checks the model
 * and the store.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "splittunnelingfixture.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

// n sites named after the prefix, with one to three addresses each.
QJsonArray sites(int n, const QString &prefix)
{
    QJsonArray array;
    for (int i = 0; i < n; ++i) {
        QJsonArray ips;
        for (int a = 0; a <= i % 3; ++a)
            ips.append(QStringLiteral("10.%1.%2.%3").arg(a).arg((i >> 8) & 255).arg(i & 255));
        array.append(QJsonObject{ { "hostname", QStringLiteral("%1%2.example").arg(prefix).arg(i) },
                                  { "ips", ips },
                                  { "ip", ips.first() } });
    }
    return array;
}

} // namespace

// Importing a site file, timed from reading the file to the model's reset:
// into a list of as many other sites (merge) and into an empty one (replace).
class BenchSiteImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void import_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("replace");
        for (const int count : { 1000, 10000 }) {
            QTest::addRow("merge %d into %d", count, count) << count << false;
            QTest::addRow("replace with %d", count) << count << true;
        }
    }
    void import()
    {
        QFETCH(int, count);
        QFETCH(bool, replace);
        SplitTunnelingFixture f;
        if (!f.settings.available())
            KY_FIXTURE_UNAVAILABLE(f.settings.unavailableReason());
        // Seeded before start(), so the controllers come up over a filled list; the differing
        // prefixes keep the host names apart, which the doubled count below relies on.
        if (!replace) {
            QMap<QString, QStringList> others;
            for (const QJsonValue &site : sites(count, "other"))
                others.insert(site["hostname"].toString(), { site["ip"].toString() });
            f.repository->addVpnSites(RouteMode::VpnOnlyForwardSites, others);
        }
        f.start();
        const QString path = m_files.filePath("sites.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(sites(count, "site")).toJson());
        file.close();

        // Created after start(), so resets from building the models are not counted.
        QSignalSpy reset(f.sitesModel.get(), &QAbstractItemModel::modelReset);
        // Run once only: a repeat would import into a list that already holds these sites.
        QBENCHMARK_ONCE {
            f.sitesUi->importSites(path, replace);
        }
        // Nothing waits after the import, so the reset must have come before importSites returned.
        QVERIFY(!reset.isEmpty());
        QCOMPARE(f.sitesModel->rowCount(), replace ? count : 2 * count);
        QCOMPARE(f.stored(RouteMode::VpnOnlyForwardSites).size(), replace ? count : 2 * count);
    }
};

QTEST_GUILESS_MAIN(BenchSiteImport)
#include "bench_siteimport.moc"
