/*
 * Exercises site split tunnelling from typed or imported text down to the stored lists, with host
 * lookups that are recorded and answered by hand instead of reaching the network. A test usually
 * changes sites through the core controller or its UI controller, lets a lookup be answered, and
 * then compares three views: the rows shown, the map stored for a mode, and the signals emitted. A
 * row reads as host, a bar, then the addresses joined by a comma and a blank. Tests that prepare
 * the repository first call start() afterwards, so that the controllers load what was written.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTest>

#include "client/ui/controllers/siteinput.h"
#include "splittunnelingtest.h"

using namespace corvel;

namespace {

// Compact output puts the import data on one line; the tests built on it depend on the parsed
// content, not on the layout.
QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The "ip" key is left out when no address is given, so such a record differs from an exported
// one, which carries an empty "ip". The keys "hostname" and "ips" are present even when empty.
QJsonObject site(const QString &host, const QJsonArray &ips = {}, const QString &ip = {})
{
    // An empty host is still written, which lets the import table offer a record whose host is
    // present but unusable.
    QJsonObject object{ { "hostname", host }, { "ips", ips } };
    if (!ip.isEmpty())
        object.insert("ip", ip);
    return object;
}

// What the user does while a lookup is out.
using Meanwhile = std::function<void(SplitTunnelingFixture &)>;

} // namespace

// The macro has to stand outside any namespace; without it addColumn and QFETCH could not carry
// the callable in the lateAnswer table.
Q_DECLARE_METATYPE(Meanwhile)

// Site split tunnelling over the real store: the per-mode lists, what a typed
// site becomes, host lookups answered late, and the JSON import and export.
class TestSiteSplitTunneling : public SplitTunnelingTest
{
    Q_OBJECT

    void importFile(const QByteArray &data, bool replace)
    {
        // importSites takes a path, so the data goes through a real file in the temporary folder
        // rather than straight to the parser.
        f->sitesUi->importSites(writeListFile(m_files.filePath("import.json"), data), replace);
    }

private slots:
    // A fresh store starts forwarding only the listed sites and excluding the
    // listed applications, and both modes are written at once.
    void startUpWritesBothModes()
    {
        QCOMPARE(f->sites->getRouteMode(), int(RouteMode::VpnOnlyForwardSites));
        QCOMPARE(f->apps->getRouteMode(), int(AppsRouteMode::VpnAllExceptApps));
        // A default held only in memory would pass the two comparisons above, so the keys
        // themselves are looked for in the store.
        QVERIFY(f->settings.store()->contains("Conf/routeMode"));
        QVERIFY(f->settings.store()->contains("Conf/appsRouteMode"));
        QCOMPARE(f->repository->routeMode(), RouteMode::VpnOnlyForwardSites);
        QCOMPARE(f->repository->appsRouteMode(), AppsRouteMode::VpnAllExceptApps);
    }

    // Both lists are filled before start(), with the mode set to VpnAllExceptSites. Afterwards
    // just b.example may be shown: a.example belongs to the other mode, and the start-up default
    // must not overwrite the stored choice.
    void startUpKeepsAStoredMode()
    {
        f->repository->setRouteMode(RouteMode::VpnAllExceptSites);
        f->repository->addVpnSites(RouteMode::VpnAllExceptSites, { { "b.example", { "2.2.2.2" } } });
        f->repository->addVpnSites(RouteMode::VpnOnlyForwardSites, { { "a.example", {} } });
        f->start();
        QCOMPARE(f->sites->getRouteMode(), int(RouteMode::VpnAllExceptSites));
        QCOMPARE(f->siteRows(), QStringList{ "b.example|2.2.2.2" });
    }

    // Each mode has its own list; switching reloads, never copies.
    void listsArePerMode()
    {
        QVERIFY(f->sites->addSite("1.1.1.1"));
        f->sitesUi->setRouteMode(RouteMode::VpnAllExceptSites);
        QCOMPARE(f->siteRows(), QStringList());
        QVERIFY(f->sites->addSite("2.2.2.2"));
        QCOMPARE(f->repository->routeMode(), RouteMode::VpnAllExceptSites);

        f->sitesUi->setRouteMode(RouteMode::VpnOnlyForwardSites);
        QCOMPARE(f->siteRows(), QStringList{ "1.1.1.1|" });
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).keys(), QStringList{ "1.1.1.1" });
        QCOMPARE(f->stored(RouteMode::VpnAllExceptSites).keys(), QStringList{ "2.2.2.2" });

        // A number that is not accepted as a mode leaves both the controller and the store on the
        // mode they had.
        f->sitesUi->setRouteMode(7);
        QCOMPARE(f->sitesUi->getRouteMode(), int(RouteMode::VpnOnlyForwardSites));
        QCOMPARE(f->repository->routeMode(), RouteMode::VpnOnlyForwardSites);
    }

    void switchFollowsTheStore()
    {
        QSignalSpy changed(f->sitesUi.get(), &IpSplitTunnelingUiController::isSplitTunnelingEnabledChanged);
        f->sitesUi->toggleSplitTunneling(true);
        QCOMPARE(changed.size(), 1);
        QVERIFY(f->sitesUi->isSplitTunnelingEnabled());
        QVERIFY(f->repository->isSitesSplitTunnelingEnabled());
        // The store is changed behind the controller's back. The property must then read false,
        // which a value cached by the earlier toggle would not; property() takes the same way that
        // QML does.
        f->repository->setSitesSplitTunnelingEnabled(false);
        QVERIFY(!f->sitesUi->property("isSplitTunnelingEnabled").toBool());
    }

    // normalized() only trims text and does not judge it: "HTTPS:" and "x" come out here although
    // addSite refuses both later on.
    void normalisation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("site");
        QTest::newRow("scheme and path") << "https://www.example.com/a/b?c" << "www.example.com";
        QTest::newRow("capital scheme") << "HTTPS://www.example.com/a" << "HTTPS:";
        // Both schemes go, not just the one at the start; otherwise the cut at the first slash
        // would leave "http:".
        QTest::newRow("every scheme anywhere") << "ftp://http://a.example" << "a.example";
        QTest::newRow("subnet") << "10.0.0.0/8" << "10.0.0.0/8";
        // The scheme is taken off before the subnet is recognised, so the slash of "/8" is not
        // mistaken for the start of a path.
        QTest::newRow("subnet in a link") << "http://10.0.0.0/8" << "10.0.0.0/8";
        // An IPv4 prefix ends at 32, so "/33" makes no subnet and is cut off like a path, leaving
        // the bare address.
        QTest::newRow("prefix too long") << "10.0.0.0/33" << "10.0.0.0";
        // Empty pieces before a slash are passed over, so the first piece with text counts; with
        // "///" there is none and the result is empty.
        QTest::newRow("leading slash") << "/x" << "x";
        QTest::newRow("only slashes") << "///" << "";
    }
    void normalisation()
    {
        QFETCH(QString, input);
        QFETCH(QString, site);
        QCOMPARE(site_input::normalized(input), site);
    }

    // What a typed site becomes: stored as what, looked up or not, and a
    // message only when it was taken.
    void addSite_data()
    {
        // The inputs are typed one after the other into the same list, and "taken" must hold one
        // entry for each of them. "stored" is compared with the keys of a sorted map and has to be
        // written in that order.
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QList<bool>>("taken");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("lookedUp");
        QTest::newRow("link") << QStringList{ "https://www.example.com/path" } << QList<bool>{ true }
                              << QStringList{ "www.example.com" } << QStringList{ "www.example.com" };
        // Normalising leaves "HTTPS:", which is no host name, so nothing is stored and no lookup
        // starts.
        QTest::newRow("capital scheme") << QStringList{ "HTTPS://www.example.com/path" } << QList<bool>{ false }
                                        << QStringList() << QStringList();
        // A subnet is stored as it stands and is not looked up; the second input is refused as a
        // duplicate.
        QTest::newRow("subnet twice") << QStringList{ "10.0.0.0/8", "10.0.0.0/8" } << QList<bool>{ true, false }
                                      << QStringList{ "10.0.0.0/8" } << QStringList();
        QTest::newRow("host twice") << QStringList{ "a.example", "http://a.example/x" } << QList<bool>{ true, false }
                                    << QStringList{ "a.example" } << QStringList{ "a.example" };
        // A name without a dot is refused. The next row gets to the same rule by way of
        // normalising, since "/x" becomes "x".
        QTest::newRow("no dot") << QStringList{ "localhost" } << QList<bool>{ false } << QStringList() << QStringList();
        QTest::newRow("slash then name") << QStringList{ "/x" } << QList<bool>{ false } << QStringList()
                                         << QStringList();
        QTest::newRow("empty") << QStringList{ "" } << QList<bool>{ false } << QStringList() << QStringList();
        // 250 letters and ".com" make 254 characters, one more than the 253 a DNS name may have,
        // and the first label is also far beyond its limit of 63.
        QTest::newRow("longer than a host name")
            << QStringList{ QString(250, 'a') + ".com" } << QList<bool>{ false } << QStringList() << QStringList();
    }
    void addSite()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QList<bool>, taken);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, lookedUp);
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        QSignalSpy errors(f->sitesUi.get(), &IpSplitTunnelingUiController::errorOccurred);
        QStringList messages;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            f->sitesUi->addSite(inputs.at(i));
            // The message quotes what was typed, not the host it became, so for a link it still
            // shows the scheme and the path.
            if (taken.at(i))
                messages.append("New site added: " + inputs.at(i));
        }
        QStringList shown;
        for (const auto &signal : finished)
            shown.append(signal.at(0).toString());
        QCOMPARE(shown, messages);
        // A refused input is silent: it gives no message and no error either.
        QCOMPARE(errors.size(), 0);
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).keys(), stored);
        QCOMPARE(f->lookedUp(), lookedUp);
        QStringList rows;
        // No lookup has been answered at this point, so each stored host stands without addresses.
        for (const QString &host : stored)
            rows.append(host + '|');
        QCOMPARE(f->siteRows(), rows);
    }

    void lookup_data()
    {
        // The left column is what the resolver returns, the right one what is kept: IPv4 addresses
        // in the order of their first appearance.
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("IPv4, once each") << QStringList{ "1.1.1.1", "2.2.2.2", "1.1.1.1" }
                                         << QStringList{ "1.1.1.1", "2.2.2.2" };
        // With IPv6 addresses alone nothing is left to keep. The site stays in the list without
        // addresses, exactly as after an empty answer.
        QTest::newRow("IPv6 only") << QStringList{ "2001:db8::1" } << QStringList();
        QTest::newRow("mixed") << QStringList{ "2001:db8::1", "3.3.3.3" } << QStringList{ "3.3.3.3" };
        QTest::newRow("none") << QStringList() << QStringList();
    }
    void lookup()
    {
        QFETCH(QStringList, answer);
        QFETCH(QStringList, addresses);
        QVERIFY(f->sites->addSite("a.example"));
        QVERIFY(f->answer("a.example", answer));
        // The stored list and the shown row are checked apart, because an answer has to reach
        // both.
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).value("a.example").toStringList(), addresses);
        QCOMPARE(f->siteRows(), QStringList{ "a.example|" + addresses.join(", ") });
    }

    // An answer counts only for the lookup its site still waits for, in the
    // mode it was asked in.
    void lateAnswer_data()
    {
        // The action runs between the request and its answer. The two row columns hold only the
        // hosts expected in each mode, since in none of these cases may an address be kept.
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<QStringList>("forwardRows");
        QTest::addColumn<QStringList>("exceptRows");
        // The answer was asked for in the forward mode, which is no longer the current one, so
        // neither list takes its address.
        QTest::newRow("mode switched") << Meanwhile([](SplitTunnelingFixture &f) {
            f.sites->setRouteMode(RouteMode::VpnAllExceptSites);
        }) << QStringList{ "a.example" } << QStringList();
        // Mode and host are the same again when the answer comes, so comparing these two is not
        // enough: the switch itself has to end the wait.
        QTest::newRow("switched away and back") << Meanwhile([](SplitTunnelingFixture &f) {
            f.sites->setRouteMode(RouteMode::VpnAllExceptSites);
            f.sites->setRouteMode(RouteMode::VpnOnlyForwardSites);
        }) << QStringList{ "a.example" } << QStringList();
        // An answer must not bring a removed site back; the same holds for the cleared list below.
        QTest::newRow("site removed") << Meanwhile([](SplitTunnelingFixture &f) { f.sites->removeSite("a.example"); })
                                      << QStringList() << QStringList();
        QTest::newRow("list cleared") << Meanwhile([](SplitTunnelingFixture &f) { f.sites->removeSites(); })
                                      << QStringList() << QStringList();
        // The host is listed again after the replacement, but as a new entry that did not ask for
        // this lookup.
        QTest::newRow("list replaced") << Meanwhile([](SplitTunnelingFixture &f) {
            f.sites->mergeSites({ { "a.example", {} } }, true);
        }) << QStringList{ "a.example" } << QStringList();
        // Two lookups for the same host are now out. The answer goes to the older one, from the
        // forward mode, and must not be taken by the entry in the current mode.
        QTest::newRow("same host in the other mode") << Meanwhile([](SplitTunnelingFixture &f) {
            f.sites->setRouteMode(RouteMode::VpnAllExceptSites);
            f.sites->addSite("a.example");
        }) << QStringList{ "a.example" } << QStringList{ "a.example" };
    }
    void lateAnswer()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(QStringList, forwardRows);
        QFETCH(QStringList, exceptRows);
        QVERIFY(f->sites->addSite("a.example"));
        meanwhile(*f);
        // The return value is left unchecked here; what counts is that the answer has no effect on
        // either list.
        f->answer("a.example", { "9.9.9.9" });
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).keys(), forwardRows);
        QCOMPARE(f->stored(RouteMode::VpnAllExceptSites).keys(), exceptRows);
        for (const auto mode : { RouteMode::VpnOnlyForwardSites, RouteMode::VpnAllExceptSites }) {
            for (const QVariant &addresses : f->stored(mode))
                QVERIFY(addresses.toStringList().isEmpty());
        }
        // The controller's own list is checked as well, since an address could show up there
        // without being stored.
        for (const auto &[host, addresses] : f->sites->getSites())
            QVERIFY2(addresses.isEmpty(), qPrintable(host));
    }

    // A site removed and added again waits for its new lookup only.
    void onlyTheCurrentLookupCounts()
    {
        QVERIFY(f->sites->addSite("a.example"));
        QVERIFY(f->sites->removeSite("a.example"));
        QVERIFY(f->sites->addSite("a.example"));
        QVERIFY(f->answer("a.example", { "1.1.1.1" }));
        QCOMPARE(f->siteRows(), QStringList{ "a.example|" });
        QVERIFY(f->answer("a.example", { "2.2.2.2" }));
        QCOMPARE(f->siteRows(), QStringList{ "a.example|2.2.2.2" });
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).value("a.example").toStringList(),
                 QStringList{ "2.2.2.2" });
    }

    void anAnswerAfterTheControllerIsGoneIsDropped()
    {
        QVERIFY(f->sites->addSite("a.example"));
        const auto requests = f->lookups;
        // The request is copied before the controllers go, so that its context can still be read
        // afterwards. A null context means that the answer has no receiver left.
        const ScriptedHostLookup::Request request = requests->first();
        f->sitesUi.reset();
        f->sites.reset();
        QVERIFY(!request.context);
    }

    // The product's lookup answers on the GUI thread.
    void systemLookupOfLocalhost()
    {
        QtHostLookup lookup;
        QObject context;
        QStringList addresses;
        QThread *answeredOn = nullptr;
        bool answered = false;
        lookup.lookupHost("localhost", &context, [&](const QHostInfo &info) {
            for (const QHostAddress &address : info.addresses())
                addresses.append(address.toString());
            answeredOn = QThread::currentThread();
            answered = true;
        });
        // The macro keeps the event loop running while it waits, which the answer needs to be
        // delivered; a system resolver may take its time, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QCOMPARE(answeredOn, qApp->thread());
        // The address is searched for, not compared with the whole list, because localhost may
        // resolve to an IPv6 address too.
        QVERIFY2(addresses.contains("127.0.0.1"), qPrintable(addresses.join(' ')));
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QStringList>("rows");
        const QByteArray later = json({ site("a.example", { "1.1.1.1" }), site("a.example", { "2.2.2.2" }) });
        QTest::newRow("later object wins") << later << false
                                           << QStringList{ "old.example|5.5.5.5", "a.example|2.2.2.2" };
        // The address in "ip" joins those in "ips" but counts once, and the empty text is dropped.
        QTest::newRow("ip repeated in ips")
            << json({ site("a.example", { "1.2.3.4", "" }, "1.2.3.4") }) << true << QStringList{ "a.example|1.2.3.4" };
        const QByteArray more = json({ site("old.example", { "6.6.6.6", "5.5.5.5" }), site("new.example") });
        QTest::newRow("merge keeps and completes")
            << more << false << QStringList{ "old.example|5.5.5.5, 6.6.6.6", "new.example|" };
        // After emptying, old.example has the file's address order. As both hosts are new now,
        // they come in host order, new.example first, though the file lists it second.
        QTest::newRow("replace empties first")
            << more << true << QStringList{ "new.example|", "old.example|6.6.6.6, 5.5.5.5" };
        // A bad object is skipped without failing the file: no dot, an empty host, no host at all,
        // a capital scheme. The last one is normalised to c.example and kept.
        const QByteArray invalid = json({ site("localhost"), site(""), QJsonObject{ { "ips", QJsonArray{ "1.1.1.1" } } },
                                          site("HTTPS://b.example/x"), site("https://c.example/x", { "3.3.3.3" }) });
        QTest::newRow("invalid hosts skipped") << invalid << true << QStringList{ "c.example|3.3.3.3" };
        // A bare text is not taken as a host, even if it looks like one; only the object counts.
        const QByteArray elements = json({ 1, "d.example", QJsonValue(), QJsonArray{ "e.example" }, site("f.example") });
        QTest::newRow("elements that are no object") << elements << true << QStringList{ "f.example|" };
        // Dropped are a text that is no address, a number, and the "ip" value "x.y"; the subnet
        // passes as an address text.
        const QByteArray garbage = json({ site("g.example", { "no address", 7, "1.1.1.1", "10.0.0.0/8" }, "x.y") });
        QTest::newRow("only address texts kept")
            << garbage << true << QStringList{ "g.example|1.1.1.1, 10.0.0.0/8" };
        // An empty array is a valid file, so with replace it clears the list and still reports
        // success.
        QTest::newRow("empty array") << QByteArray("[]") << true << QStringList();
    }
    void import()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, replace);
        QFETCH(QStringList, rows);
        f->repository->addVpnSites(RouteMode::VpnOnlyForwardSites, { { "old.example", { "5.5.5.5" } } });
        f->start();
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        importFile(data, replace);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QString("Import completed"));
        QCOMPARE(f->siteRows(), rows);
        // An import starts no lookups, not even for a site that comes without addresses, such as
        // new.example.
        QCOMPARE(f->lookedUp(), QStringList());

        // What the connection reads is what the list shows.
        QStringList stored;
        const QVariantMap map = f->stored(RouteMode::VpnOnlyForwardSites);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            stored.append(it.key() + '|' + it.value().toStringList().join(", "));
        QStringList shown = rows;
        // The map runs in key order while the rows are in list order, so the rows are sorted
        // first. This matches as long as no host in the table is the beginning of another, because
        // the bar sorts after letters and dots.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(stored, shown);
    }

    // Refused files: the reason is shown and nothing changes.
    void refusedImport_data()
    {
        // "message" is only the beginning of the expected text, as the parser's own reason may
        // follow it.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("hosts: a.example") << "Failed to parse JSON data: ";
        QTest::newRow("not an array") << QByteArray(R"({"hostname": "a.example"})") << "The JSON data is not an array";
        // The brackets balance, so it is the depth alone that makes the parser give up.
        QTest::newRow("nested 10000 deep")
            << QByteArray(10000, '[') + QByteArray(10000, ']') << "Failed to parse JSON data: ";
        // The bytes ff and fe do not occur in valid UTF-8, so the text is refused rather than
        // imported with replacement characters.
        QTest::newRow("invalid UTF-8") << QByteArray("[{\"hostname\": \"a\xff\xfe.example\"}]")
                                       << "Failed to parse JSON data: ";
        // Blanks between brackets are valid JSON for an empty array, so only the size can refuse
        // this. If it were let through, the import with replace would clear the list.
        QByteArray huge = "[" + QByteArray(20 * 1024 * 1024, ' ') + "]";
        QTest::newRow("20 MiB") << huge << "Failed to parse JSON data: ";
    }
    void refusedImport()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        QVERIFY(f->sites->addSite("1.1.1.1"));
        const QVariantMap before = f->stored(RouteMode::VpnOnlyForwardSites);
        QSignalSpy errors(f->sitesUi.get(), &IpSplitTunnelingUiController::errorOccurred);
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        // Replace is on, so this also shows that the file is judged before the old list is
        // emptied.
        importFile(data, true);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).at(0).toString().startsWith(message), qPrintable(errors.at(0).at(0).toString()));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites), before);
        QCOMPARE(f->siteRows(), QStringList{ "1.1.1.1|" });
    }

    // The host has 65536 letters plus ".example". It is skipped like other bad hosts, and
    // b.example from the same file still arrives.
    void hugeHostIsSkipped()
    {
        importFile(json({ site(QString(64 * 1024, 'a') + ".example", { "1.1.1.1" }), site("b.example") }), false);
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).keys(), QStringList{ "b.example" });
    }

    void missingFile()
    {
        QSignalSpy errors(f->sitesUi.get(), &IpSplitTunnelingUiController::errorOccurred);
        const QString missing = m_files.filePath("missing.json");
        f->sitesUi->importSites(missing, false);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), "Can't open file: " + missing);
    }

    void exportWritesEverySite()
    {
        QVERIFY(f->sites->addSite("b.example"));
        QVERIFY(f->sites->addSite("10.0.0.0/8"));
        QVERIFY(f->answer("b.example", { "1.1.1.1", "2.2.2.2" }));
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        const QString path = m_files.filePath("sites.json");
        f->sitesUi->exportSites(path);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QString("Export completed"));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("\n    {")); // indented
        // "ip" repeats the first address of "ips", or is empty when there are none.
        const QJsonArray expected{ QJsonObject{ { "hostname", "b.example" },
                                                { "ips", QJsonArray{ "1.1.1.1", "2.2.2.2" } },
                                                { "ip", "1.1.1.1" } },
                                   QJsonObject{ { "hostname", "10.0.0.0/8" }, { "ips", QJsonArray() }, { "ip", "" } } };
        QCOMPARE(QJsonDocument::fromJson(written).array(), expected);

        // Read back into the other mode, the list comes out the same.
        f->sitesUi->setRouteMode(RouteMode::VpnAllExceptSites);
        // The repeated "ip" counts once and the empty one is dropped, which is why the round trip
        // adds nothing.
        f->sitesUi->importSites(path, true);
        QCOMPARE(f->stored(RouteMode::VpnAllExceptSites), f->stored(RouteMode::VpnOnlyForwardSites));
    }

    void exportFailureIsOnlyLogged()
    {
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        QSignalSpy errors(f->sitesUi.get(), &IpSplitTunnelingUiController::errorOccurred);
        // Expected messages must be announced before the call. The test also fails if one of them
        // does not appear, so these lines check the logging.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SystemController::saveFile"));
        QTest::ignoreMessage(QtInfoMsg, "IpSplitTunnelingUiController::exportSites: save or share was cancelled or failed");
        f->sitesUi->exportSites(m_files.filePath("no/such/folder/sites.json"));
        QCOMPARE(finished.size() + errors.size(), 0);
    }

    void removalMessages()
    {
        QSignalSpy finished(f->sitesUi.get(), &IpSplitTunnelingUiController::finished);
        // Clearing a list that is already empty still gives its message.
        f->sitesUi->removeSites();
        QVERIFY(f->sites->addSite("1.1.1.1"));
        QVERIFY(f->sites->addSite("2.2.2.2"));
        f->sitesUi->removeSite(2);
        f->sitesUi->removeSite(-1);
        f->sitesUi->removeSite(1);
        QStringList shown;
        for (const auto &signal : finished)
            shown.append(signal.at(0).toString());
        QCOMPARE(shown, (QStringList{ "Site list cleared!", "Site removed: 2.2.2.2" }));
        QCOMPARE(f->siteRows(), QStringList{ "1.1.1.1|" });
        QCOMPARE(f->stored(RouteMode::VpnOnlyForwardSites).keys(), QStringList{ "1.1.1.1" });
        QVERIFY(!f->sites->removeSite("2.2.2.2"));
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included at
// its end.
QTEST_MAIN(TestSiteSplitTunneling)
#include "tst_sitesplittunneling.moc"
