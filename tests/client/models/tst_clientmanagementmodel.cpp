/*
 * Feeds the clients list model a JSON array through updateModel and reads the texts back through
 * data(), one role at a time. The two table driven tests share one array of four entries, so the
 * row numbers in their _data slots are positions in that array. The rename tests change a name
 * locally, then check both the dataChanged signal and the stored text.
 */
#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "client/models/clientmanagementmodel.h"

using namespace corvel;

namespace {

// Row 0 has every member, row 1 only an id, row 2 members of the wrong JSON type, and row 3 is no
// object at all. The tests take row 4 as the first one past the end, so a fifth entry would break
// them.
QJsonArray table()
{
    const QJsonObject full{{"clientId", "key-1"},
                           {"userData", QJsonObject{{"clientName", "Laptop"},
                                                    {"creationDate", "Mon Jan 1 2024"},
                                                    {"latestHandshake", "1 minute ago"},
                                                    {"dataReceived", "1.2 MiB"},
                                                    {"dataSent", "300 KiB"},
                                                    {"allowed_ips", "10.8.1.2/32"}}}};
    const QJsonObject bare{{"clientId", "key-2"}};
    const QJsonObject numbers{{"clientId", 7},
                              {"userData", QJsonObject{{"clientName", QJsonArray{"x"}}, {"dataReceived", 1024},
                                                       {"dataSent", true}}}};
    return {full, bare, numbers, QJsonValue("not an object")};
}

} // namespace

// The clients list of one container: texts for every member, empty where a
// member is missing or of another type, and the local rename.
class TestClientManagementModel : public QObject
{
    Q_OBJECT

private slots:
    void roles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("complete entry") << 0
                                        << QStringList{"key-1",   "Laptop",  "Mon Jan 1 2024", "1 minute ago",
                                                       "1.2 MiB", "300 KiB", "10.8.1.2/32"};
        QTest::newRow("no userData") << 1 << QStringList{"key-2", "", "", "", "", "", ""};
        QTest::newRow("numbers and arrays") << 2 << QStringList{"", "", "", "", "", "", ""};
        QTest::newRow("not an object") << 3 << QStringList{"", "", "", "", "", "", ""};
    }

    void roles()
    {
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        ClientManagementModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        model.updateModel(table());
        QCOMPARE(model.rowCount(), 4);
        const QList<QByteArray> names{"clientId",   "clientName", "creationDate", "latestHandshake",
                                      "dataReceived", "dataSent",   "allowedIps"};
        for (int i = 0; i < names.size(); ++i) {
            const int role = ClientManagementModel::ClientIdRole + i;
            QCOMPARE(model.roleNames().value(role), names.at(i));
            const QVariant value = model.data(model.index(row), role);
            // An absent member must still answer with a QString. An invalid QVariant also turns
            // into an empty text and would pass the next comparison.
            QCOMPARE(value.typeId(), QMetaType::QString);
            QCOMPARE(value.toString(), texts.at(i));
        }
        QVERIFY(!model.data(model.index(row), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(4), ClientManagementModel::ClientIdRole).isValid());
    }

    void rename_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("changed");
        QTest::newRow("entry without userData") << 1 << true;
        QTest::newRow("complete entry") << 0 << true;
        QTest::newRow("row -1") << -1 << false;
        QTest::newRow("row past the end") << 4 << false;
    }

    void rename()
    {
        QFETCH(int, row);
        QFETCH(bool, changed);
        ClientManagementModel model;
        model.updateModel(table());
        // The spy starts after updateModel, so it counts only what the rename emits.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.updateClientName(row, "Phone");
        QCOMPARE(changes.count(), changed ? 1 : 0);
        // A refused rename must leave every row's name alone. The early return is needed because
        // changes.first() has no signal to read in this case.
        if (!changed) {
            for (int r = 0; r < model.rowCount(); ++r)
                QVERIFY(model.data(model.index(r), ClientManagementModel::ClientNameRole).toString() != "Phone");
            return;
        }
        QCOMPARE(changes.first().at(0).toModelIndex(), model.index(row));
        QCOMPARE(changes.first().at(1).toModelIndex(), model.index(row));
        QCOMPARE(changes.first().at(2).value<QList<int>>(), QList<int>{ClientManagementModel::ClientNameRole});
        QCOMPARE(model.data(model.index(row), ClientManagementModel::ClientNameRole).toString(), "Phone");
        if (row == 0) // the other members stay
            QCOMPARE(model.data(model.index(row), ClientManagementModel::AllowedIpsRole).toString(), "10.8.1.2/32");
        else
            QCOMPARE(model.data(model.index(row), ClientManagementModel::CreationDateRole).toString(), QString());
    }

    void renameCreatesOnlyTheName()
    {
        // The model's own array is what the next rename builds on.
        ClientManagementModel model;
        // The entry has no userData, so the first rename has to create it. The second must
        // overwrite the name stored by the first, giving "B" while the id stays "k".
        model.updateModel(QJsonArray{QJsonObject{{"clientId", "k"}}});
        model.updateClientName(0, "A");
        model.updateClientName(0, "B");
        QCOMPARE(model.data(model.index(0), ClientManagementModel::ClientNameRole).toString(), "B");
        QCOMPARE(model.data(model.index(0), ClientManagementModel::ClientIdRole).toString(), "k");
    }

    void longTexts()
    {
        // A name of 65,536 characters must come back uncut. The id has the same length but is not
        // read back.
        const QString text(64 * 1024, QLatin1Char('n'));
        ClientManagementModel model;
        model.updateModel(QJsonArray{QJsonObject{{"clientId", text}}});
        model.updateClientName(0, text);
        QCOMPARE(model.data(model.index(0), ClientManagementModel::ClientNameRole).toString(), text);
    }
};

// A core application is enough, since only the model is exercised and no view is created.
QTEST_GUILESS_MAIN(TestClientManagementModel)
#include "tst_clientmanagementmodel.moc"
