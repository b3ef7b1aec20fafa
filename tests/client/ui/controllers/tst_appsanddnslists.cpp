/*
 * Drives the application list and the DNS exception list through their window controllers, then
 * checks the stored entries, the model's rows and the messages the window would show. The base
 * class gives each test function a newly started fixture, so entries added by one test do not
 * reach the next. The row helpers read the models as a view does, and a spy's recorded signals are
 * flattened to strings so that a whole sequence can be compared at once. In the data tables an
 * empty message text means that no such signal may arrive.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "splittunnelingtest.h"

using namespace corvel;


namespace {

// Takes the first argument of each recorded signal, in order of emission, so the spied signal must
// carry at least one argument.
QStringList messages(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &signal : spy)
        texts.append(signal.at(0).toString());
    return texts;
}

} // namespace

// The application lists and the DNS exceptions over the real store, with the
// window's messages and models.
class TestAppsAndDnsLists : public SplitTunnelingTest
{
    Q_OBJECT

    QStringList appRows() const
    {
        // Reads the model and not the store, so a model that misses a change shows up. For the
        // entries used here the role yields the name: "one.exe" for C:/Tools/one.exe.
        QStringList rows;
        for (int row = 0; row < f->appsModel->rowCount(); ++row)
            rows.append(f->appsModel->index(row).data(AppSplitTunnelingModel::AppPathRole).toString());
        return rows;
    }
    // Kept outside the slots section, as a private slot would be run as a test of its own.
    QStringList dnsRows() const
    {
        QStringList rows;
        for (int row = 0; row < f->dnsModel->rowCount(); ++row)
            rows.append(f->dnsModel->index(row).data(AllowedDnsModel::IpRole).toString());
        return rows;
    }

private slots:
    // init() has already started the fixture once. Writing to the store directly and starting
    // again plays the next launch of the program, which must read the mode first and then show
    // that mode's list.
    void startUpKeepsAStoredAppsMode()
    {
        f->repository->setAppsRouteMode(AppsRouteMode::VpnOnlyForwardApps);
        f->repository->setVpnApps(AppsRouteMode::VpnOnlyForwardApps, { { "a", "pkg.a", "" } });
        f->start();
        QCOMPARE(f->appsUi->getRouteMode(), int(AppsRouteMode::VpnOnlyForwardApps));
        QCOMPARE(appRows(), QStringList{ "a" });
    }

    // The first add goes to the mode in force after start-up, VpnAllExceptApps, as the later
    // switch back shows.
    void appListsArePerMode()
    {
        f->appsUi->addApp("C:/Tools/one.exe");
        QSignalSpy modeChanged(f->appsUi.get(), &AppSplitTunnelingUiController::routeModeChanged);
        // Goes through the meta-object, as a QML binding does, so the property's name and its
        // setter are tested too.
        f->appsUi->setProperty("routeMode", int(AppsRouteMode::VpnOnlyForwardApps));
        QCOMPARE(modeChanged.size(), 1);
        QCOMPARE(f->repository->appsRouteMode(), AppsRouteMode::VpnOnlyForwardApps);
        QCOMPARE(appRows(), QStringList());
        f->appsUi->addApp("C:/Tools/two.exe");
        // The switch back must bring up the first mode's row again, with two.exe left in the other
        // mode's list.
        f->appsUi->setRouteMode(AppsRouteMode::VpnAllExceptApps);
        QCOMPARE(appRows(), QStringList{ "one.exe" });
        // Called on the controller below the window's one; the model must follow such changes as
        // well. Only the current mode's list is emptied, so the other one still holds its single
        // entry.
        f->apps->clearAppsList();
        QCOMPARE(appRows(), QStringList());
        QVERIFY(f->repository->vpnApps(AppsRouteMode::VpnAllExceptApps).isEmpty());
        QCOMPARE(f->repository->vpnApps(AppsRouteMode::VpnOnlyForwardApps).size(), 1);

        QSignalSpy switched(f->appsUi.get(), &AppSplitTunnelingUiController::isSplitTunnelingEnabledChanged);
        f->appsUi->toggleSplitTunneling(true);
        QCOMPARE(switched.size(), 1);
        QVERIFY(f->repository->isAppsSplitTunnelingEnabled());
        QVERIFY(f->appsUi->property("isSplitTunnelingEnabled").toBool());
    }

    // Listed already: by package name, or by path where the listed entry has no package.
    void addApp_data()
    {
        QTest::addColumn<InstalledAppInfo>("app");
        QTest::addColumn<bool>("added");
        // Name and path differ from the listed "A", but the equal package alone decides.
        QTest::newRow("same package, other path") << InstalledAppInfo{ "A2", "pkg.a", "C:/a2.exe" } << false;
        QTest::newRow("same path, no package") << InstalledAppInfo{ "B2", "", "C:/b.exe" } << false;
        // The listed b.exe has no package, so its path decides even though the new entry brings
        // one.
        QTest::newRow("same path, a package") << InstalledAppInfo{ "B3", "pkg.b", "C:/b.exe" } << false;
        // Paths are compared with case: C:/B.exe is not C:/b.exe.
        QTest::newRow("path in other case") << InstalledAppInfo{ "B4", "", "C:/B.exe" } << true;
        QTest::newRow("new package") << InstalledAppInfo{ "C", "pkg.c", "" } << true;
        QTest::newRow("new path") << InstalledAppInfo{ "d.exe", "", "C:/d.exe" } << true;
    }
    void addApp()
    {
        QFETCH(InstalledAppInfo, app);
        QFETCH(bool, added);
        // One listed entry is known by its package and the other by its path, which gives each row
        // something to collide with.
        QVERIFY(f->apps->addApp({ "A", "pkg.a", "" }));
        QVERIFY(f->apps->addApp({ "b.exe", "", "C:/b.exe" }));
        QCOMPARE(f->apps->addApp(app), added);
        // Holds for a refused entry too: the store and the controller's list must agree, with 2
        // entries after a refusal and 3 after an add.
        QCOMPARE(f->repository->vpnApps(AppsRouteMode::VpnAllExceptApps), f->apps->getAppsList());
        QCOMPARE(f->apps->getAppsList().size(), added ? 3 : 2);
    }

    void appMessages()
    {
        QSignalSpy finished(f->appsUi.get(), &AppSplitTunnelingUiController::finished);
        QSignalSpy errors(f->appsUi.get(), &AppSplitTunnelingUiController::errorOccurred);
        f->appsUi->addApp("C:\\Program Files\\Tool\\tool.exe");
        // The repeat gives the one error of this test, while the empty path after it gives neither
        // a row nor a message.
        f->appsUi->addApp("C:\\Program Files\\Tool\\tool.exe");
        f->appsUi->addApp("");
        // Of the three picked, the nameless one is kept and the second pkg.picked is dropped
        // without an error; the batch reports once.
        f->appsUi->addApps({ { "Picked", "pkg.picked" }, { "", "pkg.other" }, { "Again", "pkg.picked" } });
        QCOMPARE(appRows(), (QStringList{ "tool.exe", "Picked", "" }));
        QCOMPARE(f->apps->getAppsList().at(1), (InstalledAppInfo{ "Picked", "pkg.picked", "" }));
        // Three rows are listed, so -1 and 3 lie just outside the valid range 0 to 2 and must
        // change nothing.
        f->apps->removeApp(-1);
        f->apps->removeApp(3);
        f->appsUi->removeApp(-1);
        f->appsUi->removeApp(0);
        QCOMPARE(appRows(), (QStringList{ "Picked", "" }));
        QCOMPARE(messages(finished), (QStringList{ "Application added: tool.exe",
                                                   "The selected applications have been added",
                                                   "Application removed: tool.exe" }));
        QCOMPARE(messages(errors), QStringList{ "The application has already been added" });
    }

    void addDns_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QString>("error");
        const QString invalid = "The address does not look like a valid IP address";
        QTest::newRow("out of range") << "256.1.1.1" << "" << invalid;
        QTest::newRow("three parts") << "1.2.3" << "" << invalid;
        QTest::newRow("trailing blank") << "192.168.1.1 " << "" << invalid;
        // A pattern ending in $ would let this one through, since $ also matches before a final
        // line end.
        QTest::newRow("trailing line end") << "192.168.1.1\n" << "" << invalid;
        QTest::newRow("leading zero") << "01.2.3.4" << "" << invalid;
        QTest::newRow("name") << "dns.example" << "" << invalid;
        // Empty input is ignored silently: no error, and nothing is stored.
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("new") << "10.0.0.2" << "New DNS server added: 10.0.0.2" << "";
        QTest::newRow("listed") << "10.0.0.1" << "" << "DNS server already exists: 10.0.0.1";
    }
    void addDns()
    {
        QFETCH(QString, ip);
        QFETCH(QString, finished);
        QFETCH(QString, error);
        // Added before the spies exist, so its own message is not counted. It is also the entry
        // that the "listed" row repeats.
        f->dnsUi->addDns("10.0.0.1");
        QSignalSpy finishedSpy(f->dnsUi.get(), &AllowedDnsUiController::finished);
        QSignalSpy errorSpy(f->dnsUi.get(), &AllowedDnsUiController::errorOccurred);
        f->dnsUi->addDns(ip);
        QCOMPARE(messages(finishedSpy), finished.isEmpty() ? QStringList() : QStringList{ finished });
        QCOMPARE(messages(errorSpy), error.isEmpty() ? QStringList() : QStringList{ error });
        const QStringList expected = finished.isEmpty() ? QStringList{ "10.0.0.1" } : QStringList{ "10.0.0.1", ip };
        QCOMPARE(f->repository->getAllowedDnsServers(), expected);
        QCOMPARE(dnsRows(), expected);
    }

    void importDns_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("servers");
        QTest::newRow("only addresses") << QByteArray(R"(["10.0.0.1", "bad", 5])") << false << "Import completed"
                                        << "" << QStringList{ "9.9.9.9", "10.0.0.1" };
        QTest::newRow("replace, repeats once") << QByteArray(R"(["1.1.1.1", "1.1.1.1", "9.9.9.9"])") << true
                                               << "Import completed" << "" << QStringList{ "1.1.1.1", "9.9.9.9" };
        QTest::newRow("merge, listed once") << QByteArray(R"(["9.9.9.9"])") << false << "Import completed" << ""
                                            << QStringList{ "9.9.9.9" };
        // With replace set, a failed import must still leave the old list whole.
        QTest::newRow("not JSON") << QByteArray("1.1.1.1") << true << ""
                                  << "Failed to parse JSON data from file: %1" << QStringList{ "9.9.9.9" };
        QTest::newRow("not an array") << QByteArray(R"({"ip": "1.1.1.1"})") << true << ""
                                      << "The JSON data is not an array in file: %1" << QStringList{ "9.9.9.9" };
        // Blanks between brackets are valid JSON for an empty array, so only the size can explain
        // this refusal. Were the file accepted, replace would empty the list.
        QTest::newRow("20 MiB") << "[" + QByteArray(20 * 1024 * 1024, ' ') + "]" << true << ""
                                << "Failed to parse JSON data from file: %1" << QStringList{ "9.9.9.9" };
    }
    void importDns()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, replace);
        QFETCH(QString, finished);
        QFETCH(QString, error);
        QFETCH(QStringList, servers);
        f->dnsUi->addDns("9.9.9.9");
        const QString path = writeListFile(m_files.filePath("dns.json"), data);
        QSignalSpy finishedSpy(f->dnsUi.get(), &AllowedDnsUiController::finished);
        QSignalSpy errorSpy(f->dnsUi.get(), &AllowedDnsUiController::errorOccurred);
        f->dnsUi->importDns(path, replace);
        QCOMPARE(messages(finishedSpy), finished.isEmpty() ? QStringList() : QStringList{ finished });
        // The path is known only at run time, so the row keeps %1 and it is filled in here.
        QCOMPARE(messages(errorSpy), error.isEmpty() ? QStringList() : QStringList{ error.arg(path) });
        QCOMPARE(f->repository->getAllowedDnsServers(), servers);
        QCOMPARE(dnsRows(), servers);
    }

    void dnsFileRoundTripAndRemoval()
    {
        f->dnsUi->addDns("1.1.1.1");
        f->dnsUi->addDns("8.8.8.8");
        QSignalSpy finished(f->dnsUi.get(), &AllowedDnsUiController::finished);
        QSignalSpy errors(f->dnsUi.get(), &AllowedDnsUiController::errorOccurred);
        const QString path = m_files.filePath("export.json");
        f->dnsUi->exportDns(path);
        // Expected messages must be announced before the call that logs them, and the test fails
        // if one does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SystemController::saveFile"));
        QTest::ignoreMessage(QtInfoMsg, "AllowedDnsUiController::exportDns: save or share was cancelled or failed");
        // An export without a path is only logged: it adds neither a finished message nor an error
        // to the spies.
        f->dnsUi->exportDns(QString());

        // Two servers are listed, so 2 is one past the end; the calls out of range remove nothing
        // and report nothing.
        f->dns->removeDns(2);
        f->dns->removeDns(-1);
        f->dnsUi->removeDns(2);
        f->dnsUi->removeDns(0);
        QCOMPARE(dnsRows(), QStringList{ "8.8.8.8" });
        f->dnsUi->importDns(path, false);
        QCOMPARE(dnsRows(), (QStringList{ "8.8.8.8", "1.1.1.1" }));
        QCOMPARE(messages(finished),
                 (QStringList{ "Export completed", "DNS server removed: 1.1.1.1", "Import completed" }));
        QCOMPARE(errors.size(), 0);
    }
};

QTEST_MAIN(TestAppsAndDnsLists)
#include "tst_appsanddnslists.moc"
