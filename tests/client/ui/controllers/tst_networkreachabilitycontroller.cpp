#include <QTest>

#include "client/ui/controllers/networkreachabilitycontroller.h"
#include "client/ui/controllers/reachabilitysource.h"

using namespace corvel;
using Reachability = QNetworkInformation::Reachability;

namespace {

// The operating system's answer, as the test says it.
class ScriptedReachability : public ReachabilitySource
{
public:
    explicit ScriptedReachability(Reachability initial) : m_reachability(initial) {}

    Reachability reachability() const override { return m_reachability; }
    void report(Reachability reachability)
    {
        m_reachability = reachability;
        emit reachabilityChanged(reachability);
    }

private:
    Reachability m_reachability;
};

} // namespace

// Whether the window may count on Internet access: only a definite "no way
// out" says no.
class TestNetworkReachabilityController : public QObject
{
    Q_OBJECT

private slots:
    void withoutASourceAlwaysOnline()
    {
        NetworkReachabilityController controller(nullptr, nullptr);
        QVERIFY(controller.hasInternetAccess());
        QVERIFY(controller.property("hasInternetAccess").toBool());
    }

    // Whatever the machine has, the product constructor never starts with
    // "no access" unless a backend said so.
    void systemBackendLoadsOrStaysOnline()
    {
        NetworkReachabilityController controller;
        if (!QNetworkInformation::instance())
            QVERIFY(controller.hasInternetAccess());
    }

    void mapping_data()
    {
        QTest::addColumn<Reachability>("reported");
        QTest::addColumn<bool>("access");
        QTest::newRow("online") << Reachability::Online << true;
        QTest::newRow("undetermined") << Reachability::Unknown << true;
        QTest::newRow("disconnected") << Reachability::Disconnected << false;
        QTest::newRow("local network only") << Reachability::Local << false;
        QTest::newRow("site only") << Reachability::Site << false;
    }

    void mapping()
    {
        QFETCH(Reachability, reported);
        QFETCH(bool, access);

        // At construction, from the source's current answer.
        ScriptedReachability initial(reported);
        NetworkReachabilityController fromStart(&initial, nullptr);
        QCOMPARE(fromStart.hasInternetAccess(), access);

        // Later, from a change.
        ScriptedReachability source(Reachability::Online);
        NetworkReachabilityController controller(&source, nullptr);
        QSignalSpy changed(&controller, &NetworkReachabilityController::hasInternetAccessChanged);
        source.report(reported);
        QCOMPARE(controller.hasInternetAccess(), access);
        QCOMPARE(changed.count(), access ? 0 : 1);
    }

    // One signal per change of the flag, none for a report that keeps it.
    void oneSignalPerChange()
    {
        ScriptedReachability source(Reachability::Online);
        NetworkReachabilityController controller(&source, nullptr);
        QSignalSpy changed(&controller, &NetworkReachabilityController::hasInternetAccessChanged);

        const QList<std::pair<Reachability, int>> steps = {
            { Reachability::Disconnected, 1 }, { Reachability::Local, 1 }, { Reachability::Site, 1 },
            { Reachability::Unknown, 2 },      { Reachability::Online, 2 }, { Reachability::Disconnected, 3 },
        };
        for (const auto &[reported, expectedSignals] : steps) {
            source.report(reported);
            QCOMPARE(changed.count(), expectedSignals);
        }
        QVERIFY(!controller.hasInternetAccess());
    }
};

QTEST_GUILESS_MAIN(TestNetworkReachabilityController)
#include "tst_networkreachabilitycontroller.moc"
