#include <QTest>

#include "platform/testhooks/testhooks.h"
#include "productsettings.h"

// The service's test-only settings: what the test build reads, and that the
// product build reads none of them, whatever its environment holds.
class TestTestHooks : public QObject
{
    Q_OBJECT

    const QList<QByteArray> names { "KY_FILTER_TABLE_FILE",  "KY_MACHINE_SETTINGS_DIR", "KY_SERVICE_PING_TICKS",
                                    "KY_FIREWALL_NETNS",     "KY_RESOLVER_STATE_DIR",   "KY_RESOLVER_TEST_FILE" };

private slots:
    void productIgnoresTheEnvironment()
    {
        for (const QByteArray &name : names)
            qputenv(name.constData(), "/tmp/elsewhere/" + name);
        QCOMPARE(productTestSettings(), QStringList(names.size(), QString()));
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
    }

    // A build configured without the hooks reads nothing either.
    void testBuildReadsIt()
    {
        qputenv("KY_FILTER_TABLE_FILE", "/tmp/table.json");
        QCOMPARE(KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"),
                 KY_TEST_HOOKS ? QStringLiteral("/tmp/table.json") : QString());
        qunsetenv("KY_FILTER_TABLE_FILE");
        QCOMPARE(KY_TEST_HOOK_SETTING("KY_FILTER_TABLE_FILE"), QString());
    }
};

QTEST_GUILESS_MAIN(TestTestHooks)
#include "tst_testhooks.moc"
