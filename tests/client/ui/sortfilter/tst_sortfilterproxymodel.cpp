/*
 * Checks the QML sort and filter proxy by declaring it in QML text, loading that text over a real
 * container, server or list model, and comparing the rows that come out. Most tests go through one
 * helper, which publishes the model to a fresh QML engine, wraps the test's declarations in a
 * proxy and hands the proxy to the caller. Results are read as source row numbers or as server
 * names, so order is checked together with content. The QML types have to be registered before the
 * first component loads, and a test's model and engine have to outlive the proxy built on them.
 */
#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/models/containersmodel.h"
#include "client/models/serversmodel.h"
#include "client/ui/sortfilter/sortfilterproxymodel.h"
#include "client/ui/sortfilter/sortfiltertypes.h"

using namespace corvel;

namespace {

// The order and mixed case matter: expected rows and sort results below are worked out from these
// positions, 0 for "Home" to 5 for "Work".
const QList<QString> kServerNames{"Home", "office 3", "Shared 2", "HOME lab", "vless 5", "Work"};

// Ids come from the names, lowercased and with spaces removed, so "Shared 2" gets the id
// "shared2". Tests pick the default server by these ids.
QList<ServerDescription> namedServers()
{
    QList<ServerDescription> rows;
    for (const QString &name : kServerNames) {
        ServerDescription row;
        row.name = name;
        row.serverId = name.toLower().remove(' ');
        rows.append(row);
    }
    return rows;
}

// The configurations carry nothing but their container type, which also keys the map; a type given
// twice would leave one entry.
ContainerConfigs installed(const QList<DockerContainer> &containers)
{
    ContainerConfigs map;
    for (const DockerContainer container : containers) {
        ContainerConfig config;
        config.container = container;
        map.insert(container, config);
    }
    return map;
}

// The filter sets the protocol and service lists use over ContainersModel.
const QString kValue = QStringLiteral("ValueFilter { roleName: \"%1\"; value: true }");
// The expected value is fixed to true, so this suits boolean roles only.
QString value(const char *role) { return kValue.arg(QLatin1String(role)); }

} // namespace

// The window's sort and filter types, declared in QML as the pages declare
// them, over the real list models.
class TestSortFilterProxyModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

    // A proxy over the model with the declarations inside it.
    std::unique_ptr<SortFilterProxyModel> proxy(QAbstractItemModel *model, const QString &declarations)
    {
        // Has to be set before the component is created, because the sourceModel binding looks up
        // testModel then. The models are locals of the tests, declared ahead of their proxy, so
        // they are destroyed after it.
        m_engine->rootContext()->setContextProperty("testModel", model);
        QQmlComponent component(m_engine.get());
        // The declarations land on lines of their own inside the proxy's braces; an empty string
        // gives a proxy with no filters or sorters.
        component.setData(("import SortFilterProxyModel 0.2\nSortFilterProxyModel {\n sourceModel: testModel\n"
                           + declarations + "\n}")
                              .toUtf8(),
                          QUrl());
        // The caller owns what create() returns. A declaration that does not compile gives null
        // here, so the tests check the pointer before using it.
        std::unique_ptr<SortFilterProxyModel> created(qobject_cast<SortFilterProxyModel *>(component.create()));
        if (!created)
            qWarning().noquote() << component.errorString();
        return created;
    }

    // Lists the source row behind each proxy row, in proxy order, so a wrong order fails as well
    // as a wrong selection.
    static QList<int> sourceRows(const SortFilterProxyModel &proxy)
    {
        QList<int> rows;
        for (int row = 0; row < proxy.rowCount(); ++row)
            rows.append(proxy.mapToSource(row));
        return rows;
    }

    // Reads through the server model's own role number, so on a proxy it relies on the roles
    // keeping their source numbers.
    static QStringList names(const QAbstractItemModel &model)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(model.data(model.index(row, 0), ServersModel::NameRole).toString());
        return values;
    }

private slots:
    void initTestCase() { registerSortFilterTypes(); }
    // Runs before each test and each data row, so no engine still holds a testModel that a
    // finished test has destroyed.
    void init() { m_engine = std::make_unique<QQmlEngine>(); }
    // Runs after the test function has returned, when its local proxy is already gone, so the
    // engine is the last to go.
    void cleanup() { m_engine.reset(); }

    void containerFilterSets_data()
    {
        QTest::addColumn<QString>("filters");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("rowsWithNothingInstalled");

        // Entries of the filters list must all pass, while AnyOf needs one of its two. Rows 1 and
        // 5 pass only as installed and drop out of the second list; row 8 is installed too but
        // stays, since installation is allowed for it.
        QTest::newRow("protocols, write access")
            << "filters: [" + value("isVpnContainer") + ", AnyOf { " + value("isInstalled") + "\n"
                   + value("isInstallationAllowed") + " }]"
            << QList<int>{1, 2, 3, 4, 5, 7, 8} << QList<int>{2, 3, 4, 7, 8};
        QTest::newRow("protocols, read access")
            << "filters: [" + value("isVpnContainer") + ", " + value("isInstalled") + "]" << QList<int>{1, 5, 8} << QList<int>{};
        // Installation plays no part in this set, so both lists are the same.
        QTest::newRow("services, write access") << "filters: [" + value("isServiceContainer") + "]"
                                                << QList<int>{10, 11, 12, 13, 14, 15, 16}
                                                << QList<int>{10, 11, 12, 13, 14, 15, 16};
        // Here filters takes a single AllOf object instead of a list.
        QTest::newRow("services, read access")
            << "filters: AllOf { " + value("isServiceContainer") + "\n" + value("isInstalled") + " }"
            << QList<int>{11, 12} << QList<int>{};
    }

    // Over a server with the first CorvelWG, Cloak, Xray, DNS and SFTP.
    void containerFilterSets()
    {
        QFETCH(QString, filters);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, rowsWithNothingInstalled);
        ContainersModel model;
        model.updateModel(installed({DockerContainer::Cwg, DockerContainer::Cloak, DockerContainer::Xray,
                                     DockerContainer::Dns, DockerContainer::Sftp}));
        const auto filtered = proxy(&model, filters);
        QVERIFY(filtered);
        // Watches the proxy's signals and structure from here on, so the refill below is checked
        // for consistency as well as for its result.
        QAbstractItemModelTester tester(filtered.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(sourceRows(*filtered), rows);
        QCOMPARE(filtered->property("count").toInt(), rows.size());

        // A refill of the source filters again.
        model.updateModel({});
        QCOMPARE(sourceRows(*filtered), rowsWithNothingInstalled);
    }

    void nameFilter_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("caseSensitivity");
        QTest::addColumn<QStringList>("shown");
        // Patterns are not anchored: "home" also finds "HOME lab".
        QTest::newRow("any case") << "home" << "Qt.CaseInsensitive" << QStringList{"Home", "HOME lab"};
        QTest::newRow("exact case") << "Home" << "Qt.CaseSensitive" << QStringList{"Home"};
        QTest::newRow("inside the name") << ".*s.*" << "Qt.CaseInsensitive"
                                         << QStringList{"Shared 2", "vless 5"};
        QTest::newRow("empty pattern") << "" << "Qt.CaseInsensitive" << kServerNames;
        QTest::newRow("nothing matches") << "zz" << "Qt.CaseInsensitive" << QStringList{};
    }

    // The server list's name filter keeps matching rows in model order.
    void nameFilter()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, caseSensitivity);
        QFETCH(QStringList, shown);
        ServersModel model;
        model.updateModel(namedServers(), {});
        // The pattern goes in quotes, the case sensitivity bare, because QML has to evaluate it as
        // an enum. Passing both to one arg() call keeps a percent sign in the pattern from being
        // taken for a placeholder.
        const auto filtered = proxy(&model, QString("filters: RegExpFilter { roleName: \"name\"; pattern: \"%1\"; "
                                                    "caseSensitivity: %2 }")
                                                .arg(pattern, caseSensitivity));
        QVERIFY(filtered);
        QCOMPARE(names(*filtered), shown);
    }

    // The group in "(home" is left open, so the expression cannot compile; the filter then warns
    // and lets the six rows through.
    void invalidPatternFiltersNothingOut()
    {
        ServersModel model;
        model.updateModel(namedServers(), {});
        // Must come before the proxy is created, which is when the warning appears. The test also
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RegExpFilter: the pattern \"\\(home\" is not a valid"));
        const auto filtered =
            proxy(&model, "filters: RegExpFilter { roleName: \"name\"; pattern: \"(home\"; caseSensitivity: "
                          "Qt.CaseInsensitive }");
        QVERIFY(filtered);
        QCOMPARE(names(*filtered), kServerNames);
    }

    // A live proxy through everything the window does to it.
    void staysConsistentThroughResetsMovesAndFilterChanges()
    {
        ServersModel model;
        const auto filtered = proxy(&model, "filters: [RegExpFilter { objectName: \"name\"; roleName: \"name\"; "
                                            "caseSensitivity: Qt.CaseInsensitive },"
                                            "ValueFilter { objectName: \"default\"; roleName: \"isDefault\"; "
                                            "value: true; enabled: false }]");
        QVERIFY(filtered);
        QAbstractItemModelTester tester(filtered.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(filtered.get(), &SortFilterProxyModel::countChanged);
        // findChild reaches the filters by objectName, which works only while they are children of
        // the proxy.
        auto *name = filtered->findChild<RegExpFilter *>("name");
        auto *isDefault = filtered->findChild<ValueFilter *>("default");
        QVERIFY(name && isDefault);

        model.updateModel(namedServers(), "home");
        QCOMPARE(filtered->rowCount(), 6);
        name->setPattern("o");
        QCOMPARE(names(*filtered), (QStringList{"Home", "office 3", "HOME lab", "Work"}));
        isDefault->setEnabled(true);
        QCOMPARE(names(*filtered), QStringList{"Home"});
        // Only the default flag moves here, with no refill, so the proxy has to filter again on
        // changed data.
        model.setDefaultServerId("work");
        QCOMPARE(names(*filtered), QStringList{"Work"});
        model.setDefaultServerId("shared2"); // filtered out by name
        QCOMPARE(filtered->rowCount(), 0);
        // Inverted, the filter drops just the default "Shared 2", which the name pattern excludes
        // anyway, so the four names with an "o" return.
        isDefault->setInverted(true);
        QCOMPARE(names(*filtered), (QStringList{"Home", "office 3", "HOME lab", "Work"}));
        // With no name pattern, six rows less the default one leave five.
        name->setPattern("");
        QCOMPARE(filtered->rowCount(), 5);
        model.updateModel({}, {});
        QCOMPARE(filtered->rowCount(), 0);
        // The count runs 0, 6, 4, 1, 1, 0, 4, 5, 0, which is seven changes; the lower bound leaves
        // the exact number of signals open.
        QVERIFY(count.size() >= 6);
        QCOMPARE(filtered->property("count").toInt(), 0);
    }

    void roleSorter_data()
    {
        QTest::addColumn<QString>("sorters");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("none keeps the model order") << "" << kServerNames;
        // Comparison is case sensitive: capitals sort before small letters, so "HOME lab" precedes
        // "Home" and "office 3" follows "Work".
        QTest::newRow("by name") << "sorters: RoleSorter { roleName: \"name\" }"
                                 << QStringList{"HOME lab", "Home", "Shared 2", "Work", "office 3", "vless 5"};
        QTest::newRow("by name, descending")
            << "sorters: RoleSorter { roleName: \"name\"; sortOrder: Qt.DescendingOrder }"
            << QStringList{"vless 5", "office 3", "Work", "Shared 2", "Home", "HOME lab"};
        QTest::newRow("disabled") << "sorters: RoleSorter { roleName: \"name\"; enabled: false }" << kServerNames;
        // True sorts above false, so descending order puts the default "Work" first; the five
        // equal rows stay in model order.
        QTest::newRow("equal values keep the model order")
            << "sorters: RoleSorter { roleName: \"isDefault\"; sortOrder: Qt.DescendingOrder }"
            << QStringList{"Work", "Home", "office 3", "Shared 2", "HOME lab", "vless 5"};
        QTest::newRow("unknown role") << "sorters: RoleSorter { roleName: \"nope\" }" << kServerNames;
    }

    void roleSorter()
    {
        QFETCH(QString, sorters);
        QFETCH(QStringList, order);
        ServersModel model;
        model.updateModel(namedServers(), "work");
        const auto sorted = proxy(&model, sorters);
        QVERIFY(sorted);
        QAbstractItemModelTester tester(sorted.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(names(*sorted), order);
    }

    // The pattern keeps the names starting with a capital, source rows 0, 2, 3 and 5, so proxy row
    // 1 is source row 2. Filtered-out and out-of-range rows map to -1 in either direction.
    void mapsRowsBothWays()
    {
        ServersModel model;
        model.updateModel(namedServers(), {});
        const auto filtered = proxy(&model, "filters: RegExpFilter { roleName: \"name\"; pattern: \"^[A-Z]\" }");
        QVERIFY(filtered);
        QCOMPARE(filtered->mapToSource(1), 2);
        QCOMPARE(filtered->mapFromSource(2), 1);
        QCOMPARE(filtered->mapFromSource(1), -1);
        QCOMPARE(filtered->mapToSource(-1), -1);
        QCOMPARE(filtered->mapToSource(10), -1);
        QCOMPARE(filtered->mapFromSource(99), -1);
    }

    // A missing role yields no value equal to true, so no row passes, whereas a sorter with an
    // unknown role leaves the rows as they are.
    void unknownRoleMatchesNoValue()
    {
        ServersModel model;
        model.updateModel(namedServers(), {});
        const auto filtered = proxy(&model, "filters: ValueFilter { roleName: \"nope\"; value: true }");
        QVERIFY(filtered);
        QCOMPARE(filtered->rowCount(), 0);
    }

    // QML list models announce their roles with their first rows.
    void rolesOfAListFilledLater()
    {
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import SortFilterProxyModel 0.2
            Item {
                property alias proxy: filtered
                ListModel { id: apps }
                SortFilterProxyModel {
                    id: filtered
                    sourceModel: apps
                    filters: RegExpFilter { roleName: "appName"; pattern: ".*" + "ter" + ".*"; caseSensitivity: Qt.CaseInsensitive }
                }
                function fill() {
                    apps.append({ appName: "Terminal" })
                    apps.append({ appName: "Browser" })
                    apps.append({ appName: "Printer" })
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // A plain pointer into the tree that root owns, valid only while root lives.
        auto *filtered = root->property("proxy").value<SortFilterProxyModel *>();
        QVERIFY(filtered);
        QCOMPARE(filtered->rowCount(), 0);
        QMetaObject::invokeMethod(root.get(), "fill");
        // "Terminal" and "Printer" contain "ter" in some case and "Browser" does not, so proxy row
        // 1 is source row 2.
        QCOMPARE(filtered->rowCount(), 2);
        QCOMPARE(filtered->mapToSource(1), 2);
    }
};

// Runs the private slots as tests, feeding each slot the rows of its _data namesake where there is
// one.
QTEST_MAIN(TestSortFilterProxyModel)
#include "tst_sortfilterproxymodel.moc"
