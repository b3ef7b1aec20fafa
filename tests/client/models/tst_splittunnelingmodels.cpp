/*
 * Fills four list models with small fixed inputs and reads them back through role names, the same
 * lookup a QML page does, so both the shown text and the role numbers are pinned. Most of the
 * tests attach Qt's model tester before the first load, which lets it check the signals of the
 * later changes as well. The picker differs from the other lists: its rows carry a selection that
 * clicks change, and reading that selection also empties it. Checks of selected rows therefore
 * have to come before the read.
 */
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "client/models/alloweddnsmodel.h"
#include "client/models/appsplittunnelingmodel.h"
#include "client/models/installedappsmodel.h"
#include "client/models/ipsplittunnelingmodel.h"

using namespace corvel;

namespace {

// Looks the role number up by its name. The explicit -1 matters: without it QHash::key() returns 0
// for an unknown name, which is Qt::DisplayRole.
QVariant at(const QAbstractItemModel &model, int row, const QByteArray &role)
{
    return model.index(row, 0).data(model.roleNames().key(role, -1));
}

using Pairs = QList<std::pair<QString, QString>>;
using Clicks = QList<std::pair<int, bool>>;

// Works on its own copy, so the argument stays as it was. Pairs compare by name first and then by
// package, which lets two selections match whatever order their rows come in.
Pairs sorted(Pairs pairs)
{
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

} // namespace

// The site, application, DNS and picker lists as the pages read them.
class TestSplitTunnelingModels : public QObject
{
    Q_OBJECT

private slots:
    void siteRows()
    {
        IpSplitTunnelingModel model;
        // In QtTest mode a broken model rule, such as rows changing without the matching signals,
        // becomes a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateModel({ { "a.example", { "10.0.0.1", "10.0.0.2" } }, { "b.example", {} } });
        // The load must arrive as a single reset, not as one change per site.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(at(model, 0, "url").toString(), "a.example");
        // Several addresses are joined with a comma and a blank; the site without addresses shows
        // an empty text below.
        QCOMPARE(at(model, 0, "ip").toString(), "10.0.0.1, 10.0.0.2");
        QCOMPARE(at(model, 1, "ip").toString(), "");
        QCOMPARE(model.roleNames().key("url"), Qt::UserRole + 1);
        QCOMPARE(model.roleNames().key("ip"), Qt::UserRole + 2);
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
        // Row 2 is one past the end of a two-row list.
        QVERIFY(!model.data(model.index(2, 0), Qt::UserRole + 1).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::UserRole + 1).isValid());
        model.updateModel({});
        QCOMPARE(model.rowCount(), 0);
    }

    void applicationRowsShowTheName()
    {
        AppSplitTunnelingModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The first entry has no package and the second no path, yet both show their first field.
        model.updateModel({ { "tool.exe", "", "C:/Tools/tool.exe" }, { "Picked", "pkg.picked", "" } });
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{ { Qt::UserRole + 1, "appPath" } }));
        QCOMPARE(at(model, 0, "appPath").toString(), "tool.exe");
        QCOMPARE(at(model, 1, "appPath").toString(), "Picked");
        QVERIFY(!model.index(0, 0).data(Qt::UserRole + 2).isValid());
    }

    void dnsRows()
    {
        AllowedDnsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.updateModel({ "1.1.1.1", "9.9.9.9" });
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{ { Qt::UserRole + 1, "ip" } }));
        QCOMPARE(at(model, 1, "ip").toString(), "9.9.9.9");
        QVERIFY(!model.data(model.index(2, 0), Qt::UserRole + 1).isValid());
    }

    void pickerRows()
    {
        InstalledAppsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Without any applications set, an update leaves the picker at zero rows.
        model.updateModel();
        QCOMPARE(model.rowCount(), 0);
        model.setApplications({ QJsonObject{ { "name", "Mail" }, { "package", "pkg.mail" } },
                                QJsonObject{ { "name", "" }, { "package", "pkg.maps" } } });
        QCOMPARE(at(model, 0, "appName").toString(), "Mail");
        // An empty name falls back to the package, so the row still has a text to show.
        QCOMPARE(at(model, 1, "appName").toString(), "pkg.maps");
        QCOMPARE(at(model, 0, "packageName").toJsonValue(), QJsonValue("pkg.mail"));
        // The icon role hands out the package name as text, not a picture.
        QCOMPARE(at(model, 0, "appIcon").toString(), "pkg.mail");
        QCOMPARE(at(model, 0, "isAppSelected").toBool(), false);
        QCOMPARE(model.roleNames().key("isAppSelected"), Qt::UserRole + 4);
    }

    // The selection is a set of rows, handed out once.
    void pickerSelection_data()
    {
        QTest::addColumn<Clicks>("clicks");
        QTest::addColumn<Pairs>("selected");
        QTest::newRow("twice the same row") << Clicks{ { 0, true }, { 0, true } } << Pairs{ { "Mail", "pkg.mail" } };
        QTest::newRow("name falls back to package") << Clicks{ { 1, true } } << Pairs{ { "pkg.maps", "pkg.maps" } };
        QTest::newRow("deselected") << Clicks{ { 0, true }, { 1, true }, { 0, false } }
                                    << Pairs{ { "pkg.maps", "pkg.maps" } };
        QTest::newRow("never selected row deselected") << Clicks{ { 1, false } } << Pairs{};
        // Row 5 does not exist in the two-entry list. The click is still recorded, and the row
        // comes back as a pair of empty texts.
        QTest::newRow("row without entry") << Clicks{ { 5, true } } << Pairs{ { "", "" } };
        QTest::newRow("both") << Clicks{ { 1, true }, { 0, true } }
                              << Pairs{ { "Mail", "pkg.mail" }, { "pkg.maps", "pkg.maps" } };
    }
    void pickerSelection()
    {
        QFETCH(Clicks, clicks);
        QFETCH(Pairs, selected);
        InstalledAppsModel model;
        model.setApplications({ QJsonObject{ { "name", "Mail" }, { "package", "pkg.mail" } },
                                QJsonObject{ { "name", "" }, { "package", "pkg.maps" } } });
        for (const auto &[row, on] : clicks)
            model.selectedStateChanged(row, on);
        // This has to run before getSelectedAppsInfo(), which clears the flags it looks at. The
        // pair with the empty package is skipped because it has no row to look up.
        for (const auto &[name, package] : selected) {
            if (!package.isEmpty())
                QVERIFY(at(model, package == "pkg.mail" ? 0 : 1, "isAppSelected").toBool());
        }
        QCOMPARE(sorted(model.getSelectedAppsInfo()), sorted(selected));
        // The first read emptied the selection, so a second one finds nothing and the row flag is
        // false again.
        QCOMPARE(model.getSelectedAppsInfo(), Pairs());
        QVERIFY(!at(model, 0, "isAppSelected").toBool());
    }
};

QTEST_GUILESS_MAIN(TestSplitTunnelingModels)
#include "tst_splittunnelingmodels.moc"
