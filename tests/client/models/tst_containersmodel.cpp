/*
 * Checks the model that lists every container kind, whether or not the server has it. A map of
 * container configurations goes in through updateModel, and the answers are read through data(),
 * through the slots that take a row number, and for many roles through a real QML delegate. Row
 * numbers equal DockerContainer values throughout, so the tests cast between the two freely. A
 * second group of tests follows the marker for the row being worked on, which is separate from the
 * map and outlives a change of it.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "client/models/containersmodel.h"
#include "common/core/containerprops.h"
#include "support/listviewprobe.h"

using namespace corvel;

namespace {

// Makes indexes of rows the model does not have.
struct OpenContainersModel : ContainersModel
{
    using ContainersModel::createIndex;
};

// The foreign flag marks the configuration as imported, and the tests use it to switch the name
// and description that the model shows for Cwg. The port is only there to give the server part
// some content.
ContainerConfig cwg(DockerContainer container, bool foreign)
{
    CwgProtocolConfig protocol;
    protocol.serverConfig.port = QStringLiteral("51820");
    protocol.serverConfig.isThirdPartyConfig = foreign;
    return ContainerConfig{container, protocol};
}

// Sets nothing but the kind. The toJson() of the same value serves as the expected configuration
// in the tests below, so a change here alters both sides together.
ContainerConfig plain(DockerContainer container)
{
    ContainerConfig config;
    config.container = container;
    return config;
}

// A server with VPN and service containers, the two kinds this platform
// cannot set up, and an entry for "None" that must never show.
ContainerConfigs serverContainers(bool foreignCwg)
{
    // Kinds left out of this map, such as OpenVpn and TorWebSite, stand for "not installed" in the
    // tables below. Adding one of them here would turn those expectations around.
    ContainerConfigs containers;
    for (const DockerContainer container : {DockerContainer::None, DockerContainer::Cloak,
                                            DockerContainer::ShadowSocks, DockerContainer::Xray,
                                            DockerContainer::Sftp, DockerContainer::Dns})
        containers.insert(container, plain(container));
    // Only the first generation takes the foreign flag from the caller. The second is stored as
    // not foreign in both variants, so its row can show that it keeps its usual name without any
    // flag.
    containers.insert(DockerContainer::Cwg, cwg(DockerContainer::Cwg, foreignCwg));
    containers.insert(DockerContainer::Cwg2, cwg(DockerContainer::Cwg2, false));
    return containers;
}

// Written out in full because the model puts this text in place of the one from ContainerProps, so
// there is no shared table to compare with.
const QString kLegacyCwgDescription = QStringLiteral(
    "CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures "
    "stable operation even in the most challenging network conditions.");

// Reduces each dataChanged call to one row number, in the order of the signals. A call that spans
// several rows, or names other roles than the processed one, becomes -100, which is no row of the
// model and so fails the comparison with the expected list.
QList<int> announcedRows(const QSignalSpy &spy)
{
    QList<int> rows;
    for (const QList<QVariant> &call : spy) {
        const auto from = call.at(0).value<QModelIndex>();
        const auto to = call.at(1).value<QModelIndex>();
        const auto roles = call.at(2).value<QList<int>>();
        const bool single = from.row() == to.row() && roles == QList<int>{ContainersModel::IsCurrentlyProcessedRole};
        rows.append(single ? from.row() : -100);
    }
    return rows;
}

} // namespace

// Every container kind for one server, as the protocol and service lists
// read it: installed or not, its stored configuration, whether it may be
// installed here, and the row a page is working on.
class TestContainersModel : public QObject
{
    Q_OBJECT

private slots:
    // With no updateModel call the map is empty, yet all 17 kinds must have a row with plain
    // defaults: not installed, an empty object, not foreign, not processed. The literal 17 is
    // compared as well as containerCount(), so a new kind makes this test fail until the number is
    // raised.
    void emptyMapStillListsEveryKind()
    {
        ContainersModel model;
        QCOMPARE(model.rowCount(), 17);
        QCOMPARE(model.rowCount(), ContainerProps::containerCount());
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(model.data(index, ContainersModel::IsInstalledRole), QVariant(false));
            QCOMPARE(model.data(index, ContainersModel::ConfigRole), QVariant(QJsonObject()));
            QCOMPARE(model.data(index, ContainersModel::IsThirdPartyConfigRole), QVariant(false));
            // This is the rule the other tests rest on: the row is the numeric value of the kind.
            QCOMPARE(model.data(index, ContainersModel::DockerContainerRole), QVariant(row));
            QCOMPARE(model.data(index, ContainersModel::IsCurrentlyProcessedRole), QVariant(false));
        }
    }

    void roles_data()
    {
        QTest::addColumn<bool>("foreignCwg");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QVariant>("expected");

        // Turns a kind into its row number and a role name into a QString, so the table can be
        // written with names. The tag comes first because newRow takes it, and the streamed values
        // must keep the column order above.
        auto row = [](const char *tag, bool foreign, DockerContainer container, const char *role,
                      const QVariant &expected) {
            QTest::newRow(tag) << foreign << int(container) << QString::fromLatin1(role) << expected;
        };
        const auto names = ContainerProps::containerHumanNames();
        const auto descriptions = ContainerProps::containerDescriptions();
        // The map does hold an entry for None, so the row counts as installed while its
        // configuration stays empty. The two answers come apart only for this kind.
        row("None never shows a configuration", false, DockerContainer::None, "config", QJsonObject());
        row("None is listed as installed", false, DockerContainer::None, "isInstalled", true);
        row("legacy CorvelWG name", false, DockerContainer::Cwg, "name", "CorvelWG Legacy");
        row("legacy CorvelWG description", false, DockerContainer::Cwg, "description", kLegacyCwgDescription);
        // With the foreign flag set, the name and description are the ordinary ones from
        // ContainerProps instead of the legacy texts. Installation stays refused all the same, so
        // that answer does not depend on the flag.
        row("imported CorvelWG name", true, DockerContainer::Cwg, "name", names.value(DockerContainer::Cwg));
        row("imported CorvelWG description", true, DockerContainer::Cwg, "description",
            descriptions.value(DockerContainer::Cwg));
        row("imported CorvelWG foreign flag", true, DockerContainer::Cwg, "isThirdPartyConfig", true);
        row("imported CorvelWG still not installable", true, DockerContainer::Cwg, "isInstallationAllowed", false);
        row("second generation keeps its name", false, DockerContainer::Cwg2, "name",
            names.value(DockerContainer::Cwg2));
        row("second generation installable", false, DockerContainer::Cwg2, "isInstallationAllowed", true);
        // Being installed and being installable are separate answers: Cloak is in the map, so it
        // shows as installed, while a new installation of it is refused.
        row("Cloak installed", false, DockerContainer::Cloak, "isInstalled", true);
        row("Cloak not installable", false, DockerContainer::Cloak, "isInstallationAllowed", false);
        row("Cloak unsupported", false, DockerContainer::Cloak, "isUnsupportedContainer", true);
        row("ShadowSocks not installable", false, DockerContainer::ShadowSocks, "isInstallationAllowed", false);
        row("Xray installable", false, DockerContainer::Xray, "isInstallationAllowed", true);
        row("Xray configuration", false, DockerContainer::Xray, "config",
            plain(DockerContainer::Xray).toJson());
        row("Xray is a VPN", false, DockerContainer::Xray, "isVpnContainer", true);
        row("Xray service type", false, DockerContainer::Xray, "serviceType", int(ServiceType::Vpn));
        row("Xray id", false, DockerContainer::Xray, "containerString",
            ContainerProps::containerToString(DockerContainer::Xray));
        row("OpenVPN not installed", false, DockerContainer::OpenVpn, "isInstalled", false);
        row("OpenVPN no configuration", false, DockerContainer::OpenVpn, "config", QJsonObject());
        row("SFTP is a service", false, DockerContainer::Sftp, "isServiceContainer", true);
        row("SFTP is not a VPN", false, DockerContainer::Sftp, "isVpnContainer", false);
        row("SFTP", false, DockerContainer::Sftp, "isSftp", true);
        row("DNS", false, DockerContainer::Dns, "isDns", true);
        row("Tor website", false, DockerContainer::TorWebSite, "isTorWebsite", true);
        row("IPsec", false, DockerContainer::Ipsec, "isIpsec", true);
        row("SOCKS5", false, DockerContainer::Socks5Proxy, "isSocks5Proxy", true);
        row("MTProxy", false, DockerContainer::MtProxy, "isMtProxy", true);
        row("Telemt", false, DockerContainer::Telemt, "isTelemt", true);
        row("TProxy", false, DockerContainer::TProxy, "isTProxy", true);
        row("not TProxy", false, DockerContainer::Telemt, "isTProxy", false);
        row("supported", false, DockerContainer::Ipsec, "isSupported", true);
        // Here and in the rows below, the expected value comes from ContainerProps. These rows
        // check that the model passes it on for the right kind, not what the value is.
        row("shareable", false, DockerContainer::Xray, "isShareable",
            ContainerProps::isShareable(DockerContainer::Xray));
        row("install page order", false, DockerContainer::Xray, "installPageOrder",
            ContainerProps::installPageOrder(DockerContainer::Xray));
        row("easy setup order", false, DockerContainer::Cwg2, "easySetupOrder",
            ContainerProps::easySetupOrder(DockerContainer::Cwg2));
        row("detailed description", false, DockerContainer::Sftp, "detailedDescription",
            ContainerProps::containerDetailedDescriptions().value(DockerContainer::Sftp));
    }

    // Through data() and through a QML delegate alike.
    void roles()
    {
        QFETCH(bool, foreignCwg);
        QFETCH(int, row);
        QFETCH(QString, role);
        QFETCH(QVariant, expected);

        ContainersModel model;
        model.updateModel(serverContainers(foreignCwg));
        // Looks the role up backwards, from name to number. QHash::key gives 0 for a name it does
        // not find, and the next line catches that because the roles start at 257.
        const int roleValue = model.roleNames().key(role.toUtf8());
        QVERIFY(roleValue >= ContainersModel::NameRole);
        QCOMPARE(model.data(model.index(row), roleValue), expected);

        if (expected.metaType() == QMetaType::fromType<QJsonObject>())
            return; // objects compare by identity in QML
        // The same value is now read by a delegate and compared with === in QML, which is strict
        // about types. A number that arrived as a text would differ here.
        ListViewProbe view(&model);
        QVERIFY2(view.isValid(), qPrintable(view.errors()));
        QCOMPARE(view.count(), 17);
        QVERIFY(view.readEquals(row, role, expected));
    }

    // Without a configuration there is no foreign flag, so the legacy name applies to a row that
    // is merely listed.
    void legacyCwgNameAlsoWhenNotInstalled()
    {
        ContainersModel model;
        QCOMPARE(model.data(model.index(int(DockerContainer::Cwg)), ContainersModel::NameRole).toString(),
                 QStringLiteral("CorvelWG Legacy"));
    }

    void roleNumbersFollowTheTable()
    {
        const QHash<int, QByteArray> names = ContainersModel().roleNames();
        // The numbers run from 257 to 271 and from 273 to 286, which makes 15 + 14 = 29 roles.
        // Number 272 is a gap and must stay one, or the roles after it would move.
        QCOMPARE(names.size(), 29);
        QVERIFY(!names.contains(272));
        QCOMPARE(names.value(257), QByteArray("name"));
        QCOMPARE(names.value(271), QByteArray("isCurrentlyProcessed"));
        QCOMPARE(names.value(273), QByteArray("isSupported"));
        QCOMPARE(names.value(286), QByteArray("isTProxy"));
    }

    // The role cases are the gap at 272, the first number past the last role, and a standard Qt
    // role. The row cases lie just outside 0 to 16 on both sides.
    void invalidRowsAndRolesAnswerNothing_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::newRow("role 272") << 1 << 272;
        QTest::newRow("role 287") << 1 << 287;
        QTest::newRow("display role") << 1 << int(Qt::DisplayRole);
        QTest::newRow("row -1") << -1 << int(ContainersModel::NameRole);
        QTest::newRow("row 17") << 17 << int(ContainersModel::NameRole);
    }

    void invalidRowsAndRolesAnswerNothing()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        OpenContainersModel model;
        model.updateModel(serverContainers(false));
        // createIndex does no range check, so the index reaches data() still carrying row -1 or
        // 17. This makes data() itself refuse the row, where an index from index() could have been
        // turned down earlier.
        QVERIFY(!model.data(model.createIndex(row, 0), role).isValid());
    }

    // These slots take a bare row number, so they have to cope with any integer. Outside the kinds
    // they answer with an empty object and false.
    void rowSlots_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("service");
        QTest::newRow("installed VPN") << int(DockerContainer::Xray) << plain(DockerContainer::Xray).toJson() << true
                                       << false;
        QTest::newRow("installed service") << int(DockerContainer::Sftp) << plain(DockerContainer::Sftp).toJson()
                                           << true << true;
        // The server lacks this container, so its configuration is empty, but being supported and
        // being a service belong to the kind and do not need an entry in the map.
        QTest::newRow("absent service") << int(DockerContainer::TorWebSite) << QJsonObject() << true << true;
        QTest::newRow("None") << 0 << QJsonObject() << true << false;
        QTest::newRow("row -1") << -1 << QJsonObject() << false << false;
        QTest::newRow("row 17") << 17 << QJsonObject() << false << false;
    }

    void rowSlots()
    {
        QFETCH(int, row);
        QFETCH(QJsonObject, config);
        QFETCH(bool, supported);
        QFETCH(bool, service);
        ContainersModel model;
        model.updateModel(serverContainers(false));
        QCOMPARE(model.getContainerConfig(row), config);
        QCOMPARE(model.isSupportedByCurrentPlatform(row), supported);
        QCOMPARE(model.isServiceContainer(row), service);
    }

    // Each case lists the kinds to install and whether services and protocols are then reported.
    // The values stay plain integers so that numbers outside the enum can be listed too.
    void installedKinds_data()
    {
        QTest::addColumn<QList<int>>("installed");
        QTest::addColumn<bool>("services");
        QTest::addColumn<bool>("protocols");
        QTest::newRow("nothing") << QList<int>{} << false << false;
        QTest::newRow("a VPN") << QList<int>{int(DockerContainer::Xray)} << false << true;
        QTest::newRow("a service") << QList<int>{int(DockerContainer::Socks5Proxy)} << true << false;
        QTest::newRow("both") << QList<int>{int(DockerContainer::OpenVpn), int(DockerContainer::Dns)} << true << true;
        QTest::newRow("unsupported still a VPN kind") << QList<int>{int(DockerContainer::Cloak)} << false << true;
        // Both numbers do end up as keys in the map. Neither may count as a service or a protocol,
        // and neither may add a row, hence the check for 17 rows in the test.
        QTest::newRow("outside the kinds") << QList<int>{99, -3} << false << false;
    }

    void installedKinds()
    {
        QFETCH(QList<int>, installed);
        QFETCH(bool, services);
        QFETCH(bool, protocols);
        ContainerConfigs containers;
        for (const int value : installed)
            containers.insert(DockerContainer(value), plain(DockerContainer(value)));
        ContainersModel model;
        model.updateModel(containers);
        QCOMPARE(model.rowCount(), 17);
        QCOMPARE(model.hasInstalledServices(), services);
        QCOMPARE(model.hasInstalledProtocols(), protocols);
    }

    void installationAllowedForAValue_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("Cwg") << DockerContainer::Cwg << false;
        QTest::newRow("Cloak") << DockerContainer::Cloak << false;
        QTest::newRow("ShadowSocks") << DockerContainer::ShadowSocks << false;
        QTest::newRow("Cwg2") << DockerContainer::Cwg2 << true;
        QTest::newRow("TProxy") << DockerContainer::TProxy << true;
    }

    // Asks the same question twice, once by kind and once by role on the matching row, so the two
    // ways cannot drift apart. The imported variant of the map is used, which shows that a foreign
    // Cwg is refused as well.
    void installationAllowedForAValue()
    {
        QFETCH(DockerContainer, container);
        QFETCH(bool, allowed);
        ContainersModel model;
        model.updateModel(serverContainers(true));
        QCOMPARE(model.isInstallationAllowed(container), allowed);
        QCOMPARE(model.data(model.index(int(container)), ContainersModel::IsInstallationAllowedRole).toBool(),
                 allowed);
    }

    // Each step of the processed marker: the rows announced (one dataChanged
    // each, with that role alone) and the row that carries it afterwards.
    void processedMarkerMoves_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("announced");
        QTest::addColumn<int>("markedRow");
        QTest::addColumn<QString>("processedName");

        const auto names = ContainerProps::containerHumanNames();
        QTest::newRow("first") << QList<int>{3} << QList<int>{3} << 3 << names.value(DockerContainer::WireGuard);
        // Moving from 3 to 8 announces 3 for the first step, then 3 again as it loses the marker
        // and 8 as it gains it, which gives 3, 3, 8. Setting 8 twice announces it once, since the
        // second step changes nothing.
        QTest::newRow("moved") << QList<int>{3, 8} << QList<int>{3, 3, 8} << 8 << names.value(DockerContainer::Xray);
        QTest::newRow("same again") << QList<int>{8, 8} << QList<int>{8} << 8 << names.value(DockerContainer::Xray);
        QTest::newRow("cleared") << QList<int>{8, -1} << QList<int>{8, 8} << -1 << QString();
        QTest::newRow("-1 at start") << QList<int>{-1} << QList<int>{} << -1 << QString();
        // A number without a row acts like -1: row 8 is announced when it gains the marker and
        // again when it loses it, and nothing is marked afterwards.
        QTest::newRow("outside the kinds") << QList<int>{8, 40} << QList<int>{8, 8} << -1 << QString();
        // Cwg is named without the legacy replacement here.
        QTest::newRow("legacy CorvelWG") << QList<int>{1} << QList<int>{1} << 1 << names.value(DockerContainer::Cwg);
    }

    void processedMarkerMoves()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, announced);
        QFETCH(int, markedRow);
        QFETCH(QString, processedName);

        ContainersModel model;
        model.updateModel(serverContainers(false));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy is created after updateModel and before the first step, so it records only the
        // signals of the marker.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        for (const int step : steps)
            model.setProcessedContainerIndex(step);
        QCOMPARE(announcedRows(changed), announced);
        // Walks every row, so a marker left behind on an old row is found too. When markedRow is
        // -1 no row equals it, and all of them must answer false.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), ContainersModel::IsCurrentlyProcessedRole).toBool(), row == markedRow);
        QCOMPARE(model.getProcessedContainerName(), processedName);
    }

    // A view that was told nothing would keep the old marker.
    void delegatesFollowTheProcessedMarker()
    {
        ContainersModel model;
        ListViewProbe view(&model);
        QVERIFY2(view.isValid(), qPrintable(view.errors()));
        // Reading row 4 lays the view out, so its delegate exists from then on. When the marker
        // goes to 12, that delegate has to learn through dataChanged that it lost it.
        model.setProcessedContainerIndex(4);
        QVERIFY(view.readEquals(4, "isCurrentlyProcessed", true));
        model.setProcessedContainerIndex(12);
        QVERIFY(view.readEquals(4, "isCurrentlyProcessed", false));
        QVERIFY(view.readEquals(12, "isCurrentlyProcessed", true));
    }

    void updateModelIsOneResetAndKeepsTheProcessedRow()
    {
        ContainersModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setProcessedContainerIndex(8);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateModel(serverContainers(false));
        // The empty map takes the installed state away from row 8, but the marker set before both
        // updates must still be there. Each update counts as exactly one modelReset, so two calls
        // give 2.
        model.updateModel({});
        QCOMPARE(reset.size(), 2);
        QVERIFY(model.data(model.index(8), ContainersModel::IsCurrentlyProcessedRole).toBool());
        QVERIFY(!model.data(model.index(8), ContainersModel::IsInstalledRole).toBool());
    }
};

// The tests that use ListViewProbe create Qt Quick items, which need a GUI application and not
// just a core one.
QTEST_MAIN(TestContainersModel)
#include "tst_containersmodel.moc"
