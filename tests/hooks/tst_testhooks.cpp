#include <QTest>

#include "hooksettings.h"

// The service's test-only settings: one reading of them, which the test build
// composes with its hooks and the product build builds without, reads the
// environment only in the test build's form.
class TestTestHooks : public QObject
{
    Q_OBJECT

    const QList<QByteArray> names { "KY_FILTER_TABLE_FILE",  "KY_MACHINE_SETTINGS_DIR", "KY_SERVICE_PING_TICKS",
                                    "KY_FIREWALL_NETNS",     "KY_RESOLVER_STATE_DIR",   "KY_RESOLVER_TEST_FILE" };

private slots:
    void cleanup()
    {
        for (const QByteArray &name : names)
            qunsetenv(name.constData());
    }

    void productIgnoresTheEnvironment()
    {
        for (const QByteArray &name : names)
            qputenv(name.constData(), "/tmp/elsewhere/" + name);
        QCOMPARE(productSideSettings(), QStringList(names.size(), QString()));
    }

    void testBuildReadsIt()
    {
        QStringList expected;
        for (const QByteArray &name : names) {
            qputenv(name.constData(), "/tmp/elsewhere/" + name);
            expected.append(QString::fromLatin1("/tmp/elsewhere/" + name));
        }
        QCOMPARE(testSideSettings(), expected);
        cleanup();
        QCOMPARE(testSideSettings(), QStringList(names.size(), QString()));
    }
};

QTEST_GUILESS_MAIN(TestTestHooks)
#include "tst_testhooks.moc"
