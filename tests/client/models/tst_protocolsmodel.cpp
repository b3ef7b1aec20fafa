/*
 * Checks how ProtocolsModel turns one ContainerConfig into at most one row. A test builds a
 * configuration, passes it to updateModel and reads the roles of row 0; each load replaces the
 * previous one and resets the model. The tables cover two derivations: the raw text made from the
 * client configuration, and the pages and "is" flags chosen from the container type. Page numbers
 * are also pinned by themselves, since the tables rest on them.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "client/base/pageloader.h"
#include "client/models/protocolsmodel.h"

using namespace corvel;

namespace {

// No value leaves the client part out entirely, while an empty string creates a client part with
// empty text. The raw text tests need both cases.
ContainerConfig openVpnWithClientText(const std::optional<QString> &text)
{
    OpenVpnProtocolConfig config;
    if (text)
        config.clientConfig = OpenVpnClientConfig{*text, QStringLiteral("client-1"), false};
    return {DockerContainer::OpenVpn, config};
}

// Collects row 0 by role name, as QML sees it. It walks roleNames, so a newly added role is
// included without a change here.
QVariantMap rowOf(const ProtocolsModel &model)
{
    QVariantMap row;
    const QHash<int, QByteArray> names = model.roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        row.insert(QString::fromLatin1(it.value()), model.data(model.index(0), it.key()));
    return row;
}

} // namespace

// The protocol of the container being edited: one row once loaded, the pages
// its settings open, and the client configuration text as the raw-settings
// page shows it.
class TestProtocolsModel : public QObject
{
    Q_OBJECT

private slots:
    void noRowsWithoutContainer()
    {
        ProtocolsModel model;
        // The tester listens to the model from here on and checks its signals and indexes at every
        // change, reporting a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), ProtocolsModel::ProtocolNameRole).isValid());

        model.updateModel(openVpnWithClientText(QStringLiteral("x")));
        QCOMPARE(model.rowCount(), 1);
        // Only the model's own roles are answered, so a plain text view would show nothing.
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(1), ProtocolsModel::ProtocolNameRole).isValid());

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // A default configuration names no container, which brings the model back to zero rows.
        model.updateModel(ContainerConfig());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), ProtocolsModel::ProtocolIndexRole).isValid());
        model.updateModel(ContainerConfig());
        QCOMPARE(resets.count(), 2); // also for the same configuration again
    }

    void rawConfig_data()
    {
        QTest::addColumn<std::optional<QString>>("clientText");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("clientExists");
        // The carriage return is removed and one line feed is appended: "a\r\nb" becomes "a\nb"
        // and then "a\nb\n".
        QTest::newRow("carriage returns go") << std::optional<QString>("a\r\nb") << "a\nb\n" << true;
        // The line feed is appended without looking at the end of the text, so one that is already
        // there doubles.
        QTest::newRow("a final line feed doubles") << std::optional<QString>("a\n") << "a\n\n" << true;
        QTest::newRow("lone carriage return") << std::optional<QString>("a\rb") << "ab\n" << true;
        // Whether a client exists depends on its text and not on the part being present: an empty
        // text and a missing part both give false and a lone line feed.
        QTest::newRow("empty client text") << std::optional<QString>("") << "\n" << false;
        QTest::newRow("no client part") << std::optional<QString>() << "\n" << false;
    }

    void rawConfig()
    {
        QFETCH(std::optional<QString>, clientText);
        QFETCH(QString, raw);
        QFETCH(bool, clientExists);
        ProtocolsModel model;
        model.updateModel(openVpnWithClientText(clientText));
        QCOMPARE(model.data(model.index(0), ProtocolsModel::RawConfigRole).toString(), raw);
        QCOMPARE(model.data(model.index(0), ProtocolsModel::IsClientProtocolExistsRole).toBool(), clientExists);
    }

    void longClientText()
    {
        const QString text = QString(64 * 1024, QLatin1Char('\n'));
        ProtocolsModel model;
        model.updateModel(openVpnWithClientText(text));
        // All 65536 line feeds are kept and one is added, so runs of empty lines are not
        // collapsed.
        QCOMPARE(model.data(model.index(0), ProtocolsModel::RawConfigRole).toString().size(), text.size() + 1);
    }

    void pages_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("serverPage");
        QTest::addColumn<int>("clientPage");
        QTest::addColumn<QString>("trueFlag");

        using P = PageLoader::PageEnum;
        // Held as int because the type of a cell must match its column; Qt Test stops the run if
        // an enum value is streamed into an int column.
        const int openVpnPage = P::PageProtocolOpenVpnSettings;
        QTest::newRow("OpenVPN") << DockerContainer::OpenVpn << 1 << openVpnPage << openVpnPage << "isOpenVpn";
        // WireGuard and CorvelWG have client pages of their own; the other rows expect the OpenVPN
        // page, which serves as the fallback.
        QTest::newRow("WireGuard") << DockerContainer::WireGuard << 2 << int(P::PageProtocolWireGuardSettings)
                                   << int(P::PageProtocolWireGuardClientSettings) << "isWireGuard";
        QTest::newRow("CorvelWG") << DockerContainer::Cwg << 3 << int(P::PageProtocolCwgSettings)
                                  << int(P::PageProtocolCwgClientSettings) << "isCwg";
        QTest::newRow("IKEv2") << DockerContainer::Ipsec << 4 << 54 << openVpnPage << "isIpsec";
        QTest::newRow("Xray") << DockerContainer::Xray << 5 << int(P::PageProtocolXraySettings) << openVpnPage
                              << "isXray";
        // Neither side has its own page, so both fall back to 50, the OpenVPN page. The empty flag
        // means that no "is" role may be true.
        QTest::newRow("SSXray") << DockerContainer::SSXray << 6 << 50 << 50 << "";
        QTest::newRow("Tor") << DockerContainer::TorWebSite << 7 << int(P::PageServiceTorWebsiteSettings)
                             << openVpnPage << "";
        QTest::newRow("DNS") << DockerContainer::Dns << 8 << int(P::PageServiceDnsSettings) << openVpnPage << "";
        QTest::newRow("SFTP") << DockerContainer::Sftp << 9 << int(P::PageServiceSftpSettings) << openVpnPage
                              << "isSftp";
        QTest::newRow("SOCKS5") << DockerContainer::Socks5Proxy << 10 << int(P::PageServiceSocksProxySettings)
                                << openVpnPage << "isSocks5Proxy";
        QTest::newRow("MTProxy") << DockerContainer::MtProxy << 11 << int(P::PageServiceMtProxySettings)
                                 << openVpnPage << "isMtProxy";
        QTest::newRow("Telemt") << DockerContainer::Telemt << 12 << int(P::PageServiceTelemtSettings) << openVpnPage
                                << "isTelemt";
        QTest::newRow("TProxy") << DockerContainer::TProxy << 13 << int(P::PageServiceTProxySettings) << openVpnPage
                                << "isTProxy";
    }

    void pages()
    {
        QFETCH(DockerContainer, container);
        QFETCH(int, protocol);
        QFETCH(int, serverPage);
        QFETCH(int, clientPage);
        QFETCH(QString, trueFlag);
        ProtocolsModel model;
        // The protocol part is left at its default, which shows that the container type alone
        // decides the pages and flags.
        model.updateModel(ContainerConfig{container, ProtocolConfig()});
        const QVariantMap row = rowOf(model);
        QCOMPARE(row.value("protocolIndex").toInt(), protocol);
        QCOMPARE(row.value("serverProtocolPage").toInt(), serverPage);
        QCOMPARE(row.value("clientProtocolPage").toInt(), clientPage);
        QVERIFY(!row.value("protocolString").toString().isEmpty());
        // Exactly the named flag may be true. The loop goes over all roles that start with "is",
        // so a new flag is checked too; isClientProtocolExists is skipped because it describes the
        // client text and not the type.
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (it.key().startsWith("is") && it.key() != "isClientProtocolExists")
                QCOMPARE(it.value().toBool(), it.key() == trueFlag);
        }
    }

    void pageValuesAreTheWindowsOwn()
    {
        // Inserting an enumerator in the middle would shift those after it and fail here. The
        // plain 50 and 54 in the table above depend on these values.
        QCOMPARE(int(PageLoader::PageServiceSftpSettings), 31);
        QCOMPARE(int(PageLoader::PageServiceTProxySettings), 37);
        QCOMPARE(int(PageLoader::PageProtocolOpenVpnSettings), 50);
        QCOMPARE(int(PageLoader::PageProtocolIKev2Settings), 54);
        QCOMPARE(int(PageLoader::PageProtocolCwgClientSettings), 57);
    }

    void containerOutsideTheEnumeration()
    {
        ProtocolsModel model;
        // An unknown container still makes a row, since it is not the empty configuration; it gets
        // the fallback page 50 and no Xray flag.
        model.updateModel(ContainerConfig{DockerContainer(99), ProtocolConfig()});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), ProtocolsModel::ServerProtocolPageRole).toInt(), 50);
        QVERIFY(!model.data(model.index(0), ProtocolsModel::IsXrayRole).toBool());
    }
};

// Only a QCoreApplication is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestProtocolsModel)
#include "tst_protocolsmodel.moc"
