/*
 * Fills a server list model from a store holding one server of every kind and compares what it
 * answers with fixed tables. Role values are read twice, directly through data() and through a QML
 * list view, since a role can be right in C++ and still reach a delegate wrongly. The remaining
 * tests use signal spies to tell a full reload, which is one reset, from a move of the default
 * marker, which announces single rows and never resets. Row numbers rest on the order of
 * ServerStore::kEveryKind, which the stored servers have to follow.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "client/models/serversmodel.h"
#include "support/listviewprobe.h"
#include "support/serverstore.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

// Makes indexes of rows the model does not have.
struct OpenServersModel : ServersModel
{
    using ServersModel::createIndex;
};

// Builds rows that differ only in id and name, in the order given. Repeated and empty ids are
// kept, because the default marker tests need both.
QList<ServerDescription> rowsWithIds(const QStringList &ids)
{
    QList<ServerDescription> rows;
    for (const QString &id : ids) {
        ServerDescription row;
        row.serverId = id;
        row.name = id;
        rows.append(row);
    }
    return rows;
}

// The rows that dataChanged announced, each checked to be one row with the
// default role alone.
QList<int> announcedRows(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &call : spy) {
        const auto from = call.at(0).value<QModelIndex>();
        const auto to = call.at(1).value<QModelIndex>();
        const auto roles = call.at(2).value<QList<int>>();
        // A call that spans several rows or names other roles is recorded as -100. No real row has
        // that number, so the comparison with the expected list fails and still shows at which
        // position the odd call came.
        rows.append(from.row() == to.row() && roles == QList<int>{ServersModel::IsDefaultRole} ? from.row() : -100);
    }
    return rows;
}

// Asks data() for every row instead of stopping at the first hit, so the result also shows no
// default at all (an empty list) or several rows marked at once.
QList<int> defaultRows(const ServersModel &model)
{
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), ServersModel::IsDefaultRole).toBool())
            rows.append(row);
    }
    return rows;
}

} // namespace

// The server list as the pages read it: one row per stored server with the
// roles of its kind, and the default marker moved with as little as it takes.
class TestServersModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerStore> m_store;

private slots:
    // The tests only read the store: it is filled once.
    void initTestCase()
    {
        // Created here and not with the test object, so that a store that can't be used is
        // reported before anything is written to it or read from it.
        m_store = std::make_unique<ServerStore>();
        if (!m_store->available())
            KY_FIXTURE_UNAVAILABLE(m_store->unavailableReason());
        m_store->storeEveryKind();
    }
    void cleanupTestCase() { m_store.reset(); }

    void roles_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("expected");

        // Turns plain literals into the column types. A text passed as expected becomes a QString
        // inside the QVariant, and true or false stays a bool, so the comparison covers the type
        // of the answer as well as its value.
        auto row = [](const char *tag, const char *id, const char *role, const QVariant &expected) {
            QTest::newRow(tag) << QString::fromLatin1(id) << QString::fromLatin1(role) << expected;
        };
        row("backend name", "backend", "name", "NL");
        // The description depends on the kind of server: backend and legacy rows show their own
        // text without the host, while self-hosted, native and imported rows show the host itself.
        row("backend description without host", "backend", "serverDescription", "Netherlands");
        row("backend host", "backend", "hostName", "198.51.100.1");
        row("backend id", "backend", "serverId", "backend");
        row("backend no login", "backend", "credentialsLogin", "");
        row("backend no write access", "backend", "hasWriteAccess", false);
        row("backend installed", "backend", "hasInstalledContainers", true);
        row("backend from the gateway", "backend", "isServerFromGatewayApi", true);
        // Expired and expiring soon exclude each other: the ended subscription answers true and
        // false, and the one about to end answers false and true.
        row("backend ended by the backend", "backend", "isSubscriptionExpired", true);
        row("backend ended is not expiring", "backend", "isSubscriptionExpiringSoon", false);
        row("expiring soon", "expiring", "isSubscriptionExpiringSoon", true);
        row("expiring not expired", "expiring", "isSubscriptionExpired", false);
        row("self-hosted name", "selfhosted", "name", "Home");
        row("self-hosted description is the host", "selfhosted", "serverDescription", "203.0.113.5");
        row("self-hosted login", "selfhosted", "credentialsLogin", "root");
        row("self-hosted write access", "selfhosted", "hasWriteAccess", true);
        row("self-hosted not from the gateway", "selfhosted", "isServerFromGatewayApi", false);
        // Holds because roles() passes "selfhosted" as the default id when it loads the model;
        // another id there would break this row and the one for the native server.
        row("self-hosted is the default", "selfhosted", "isDefault", true);
        row("native description is the host", "native", "serverDescription", "192.0.2.9");
        row("native no login", "native", "credentialsLogin", "");
        row("native no write access", "native", "hasWriteAccess", false);
        row("native not the default", "native", "isDefault", false);
        row("imported description is the host", "thirdparty", "serverDescription", "192.0.2.10");
        row("imported not expired", "thirdparty", "isSubscriptionExpired", false);
        row("legacy description without host", "legacy", "serverDescription", "Old");
        row("legacy not from the gateway", "legacy", "isServerFromGatewayApi", false);
        row("legacy nothing installed", "legacy", "hasInstalledContainers", false);
        row("legacy not expiring", "legacy", "isSubscriptionExpiringSoon", false);
    }

    // Through data() and through a QML delegate alike.
    void roles()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, role);
        QFETCH(QVariant, expected);

        ServersModel model;
        model.updateModel(m_store->controller->getServerDescriptions(false), "selfhosted");
        // The position in kEveryKind serves as the row number. A misspelled id gives -1, which
        // makes an invalid index, so the comparison below fails instead of reading some other
        // server.
        const int row = int(ServerStore::kEveryKind.indexOf(serverId));
        // The lookup goes from name to number. For an unknown name key() returns 0, which lies
        // below NameRole, so the check on the next line catches a misspelled role.
        const int roleValue = model.roleNames().key(role.toUtf8());
        QVERIFY(roleValue >= ServersModel::NameRole);
        QCOMPARE(model.data(model.index(row), roleValue), expected);

        ListViewProbe view(&model);
        QVERIFY2(view.isValid(), qPrintable(view.errors()));
        // Delegates must exist for all the rows before one of them is read.
        QCOMPARE(view.count(), ServerStore::kEveryKind.size());
        QVERIFY(view.readEquals(row, role, expected));
    }

    void defaultContainerIsTheContainerType_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("backend") << "backend" << DockerContainer::Xray;
        QTest::newRow("self-hosted") << "selfhosted" << DockerContainer::OpenVpn;
        QTest::newRow("native") << "native" << DockerContainer::WireGuard;
        QTest::newRow("imported") << "thirdparty" << DockerContainer::Xray;
        QTest::newRow("legacy") << "legacy" << DockerContainer::None;
    }

    void defaultContainerIsTheContainerType()
    {
        QFETCH(QString, serverId);
        QFETCH(DockerContainer, container);
        ServersModel model;
        // No default id is given, as the container of a row does not depend on the marker.
        model.updateModel(m_store->controller->getServerDescriptions(false), {});
        const int row = int(ServerStore::kEveryKind.indexOf(serverId));
        const QVariant value = model.data(model.index(row), ServersModel::DefaultContainerRole);
        // The type is checked before the value because value() can convert, so a role that
        // answered with a bare number could pass the second comparison unnoticed.
        QCOMPARE(value.metaType(), QMetaType::fromType<DockerContainer>());
        QCOMPARE(value.value<DockerContainer>(), container);

        ListViewProbe view(&model);
        QVERIFY2(view.isValid(), qPrintable(view.errors()));
        // QML sees the enum as a number, hence the cast.
        QVERIFY(view.readEquals(row, "defaultContainer", int(container)));
    }

    void invalidRowsAndRolesAnswerNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        QTest::newRow("row -1") << -1 << 0 << int(ServersModel::NameRole);
        // The store gives six rows, 0 to 5, so 6 is the first row past the end.
        QTest::newRow("past the end") << 6 << 0 << int(ServersModel::NameRole);
        QTest::newRow("column 1") << 0 << 1 << int(ServersModel::NameRole);
        QTest::newRow("display role") << 0 << 0 << int(Qt::DisplayRole);
        // Qt::UserRole is 256, one below the first role at 257. The twelve roles end at 268, so
        // this row and the next one test both sides of the range.
        QTest::newRow("role 256") << 0 << 0 << int(Qt::UserRole);
        QTest::newRow("role 269") << 0 << 0 << int(ServersModel::IsSubscriptionExpiringSoonRole) + 1;
    }

    void invalidRowsAndRolesAnswerNothing()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, role);
        OpenServersModel model;
        model.updateModel(m_store->controller->getServerDescriptions(false), "backend");
        // model.index() would turn a row or column out of range into an invalid index, and data()
        // would never see the numbers. createIndex() passes them on unchecked, which puts the
        // model's own range checks to work.
        QVERIFY(!model.data(model.createIndex(row, column), role).isValid());
        QVERIFY(!model.data(QModelIndex(), ServersModel::NameRole).isValid());
    }

    void roleNumbersFollowTheTable()
    {
        const QHash<int, QByteArray> names = ServersModel().roleNames();
        // The order of this list is the order of the role numbers: "name" is 257 and
        // "isSubscriptionExpiringSoon" is 257 + 11 = 268. A role inserted in the middle shifts all
        // that follow, so a new one belongs at the end, here and in the model.
        const QList<QByteArray> expected{"name", "serverDescription", "hostName", "serverId", "credentialsLogin",
                                         "isDefault", "hasWriteAccess", "defaultContainer", "hasInstalledContainers",
                                         "isServerFromGatewayApi", "isSubscriptionExpired",
                                         "isSubscriptionExpiringSoon"};
        // Comparing the sizes first catches a role that was added to the model but not to this
        // list, which the loop would miss.
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(names.value(257 + i), expected.at(i));
    }

    void updateModelIsOneReset()
    {
        ServersModel model;
        // Attached while the model is still empty, so that it follows both reloads. In this mode a
        // broken model contract counts as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateModel(m_store->controller->getServerDescriptions(false), "native");
        QCOMPARE(aboutToReset.size(), 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(defaultRows(model), QList<int>{2});
        // Loading an empty list is a reset like any other. The spy counts on from the first load,
        // which is why 2 is expected.
        model.updateModel({}, {});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(reset.size(), 2);
    }

    void setDefaultServerId_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("announced");
        QTest::addColumn<QList<int>>("defaultsAfter");

        const QStringList abc{"a", "b", "c"};
        QTest::newRow("the current id") << abc << "b" << "b" << QList<int>{} << QList<int>{1};
        // The row losing the marker is announced before the row gaining it. The duplicate id row
        // below shows that this is not simply ascending order: going from b to a announces 1, then
        // 0.
        QTest::newRow("to another row") << abc << "b" << "c" << QList<int>{1, 2} << QList<int>{2};
        QTest::newRow("from none") << abc << "" << "a" << QList<int>{0} << QList<int>{0};
        // An id that no row has still takes the marker away from the old row, which leaves the
        // list without a default.
        QTest::newRow("unknown id") << abc << "b" << "x" << QList<int>{1} << QList<int>{};
        QTest::newRow("from an unknown id") << abc << "x" << "c" << QList<int>{2} << QList<int>{2};
        QTest::newRow("empty id") << abc << "a" << "" << QList<int>{0} << QList<int>{};
        // An empty id stands for no default. Row 1 has an empty id here, yet it is neither marked
        // nor announced.
        QTest::newRow("empty matches no empty id") << QStringList{"a", ""} << "a" << "" << QList<int>{0}
                                                   << QList<int>{};
        // data() marks every row with the id, 0 and 2 here, while the announcement names the first
        // of them.
        QTest::newRow("two rows of one id") << QStringList{"a", "b", "a"} << "b" << "a" << QList<int>{1, 0}
                                            << QList<int>{0, 2};
        QTest::newRow("no rows") << QStringList{} << "a" << "b" << QList<int>{} << QList<int>{};
    }

    void setDefaultServerId()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<int>, announced);
        QFETCH(QList<int>, defaultsAfter);

        ServersModel model;
        // The starting default is set by the load, before the spies exist, so that its reset is
        // not counted against the move tested below.
        model.updateModel(rowsWithIds(ids), before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setDefaultServerId(after);
        QCOMPARE(announcedRows(changed), announced);
        QCOMPARE(defaultRows(model), defaultsAfter);
        // A reset would make views rebuild their delegates for a change of one role.
        QCOMPARE(reset.size(), 0);
    }

    // The marker as a QML delegate shows it follows every move.
    void delegatesFollowTheDefault()
    {
        ServersModel model;
        model.updateModel(m_store->controller->getServerDescriptions(false), "backend");
        // One view lives through the whole test, so the values read later arrive by the model's
        // signals and not from a fresh start: first by dataChanged, then by the reset. Rows 0, 2
        // and 4 are backend, native and legacy.
        ListViewProbe view(&model);
        QVERIFY2(view.isValid(), qPrintable(view.errors()));
        QVERIFY(view.readEquals(0, "isDefault", true));
        model.setDefaultServerId("legacy");
        QVERIFY(view.readEquals(0, "isDefault", false));
        QVERIFY(view.readEquals(4, "isDefault", true));
        model.updateModel(m_store->controller->getServerDescriptions(false), "native");
        QVERIFY(view.readEquals(4, "isDefault", false));
        QVERIFY(view.readEquals(2, "isDefault", true));
    }
};

// The tests that show delegates need a GUI application object, which the guiless variant does not
// create.
QTEST_MAIN(TestServersModel)
#include "tst_serversmodel.moc"
