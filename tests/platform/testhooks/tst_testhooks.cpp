#include <QTest>

#include "platform/testhooks/testhooks.h"

namespace corvel_product {
bool testHooksBuilt();
QString testHookSetting(const char *name);
} // namespace corvel_product

// The service's test-only settings: what the test build reads, and that the
// product build reads none of them, whatever its environment holds.
class TestTestHooks : public QObject
{
    Q_OBJECT

private slots:
    void productIgnoresTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const char *name : { "KY_FILTER_TABLE_FILE", "KY_MACHINE_SETTINGS_DIR", "KY_SERVICE_PING_TICKS" })
            QTest::newRow(name) << QByteArray(name);
    }
    void productIgnoresTheEnvironment()
    {
        QFETCH(QByteArray, name);
        qputenv(name.constData(), "/tmp/elsewhere");
        QVERIFY(!corvel_product::testHooksBuilt());
        QCOMPARE(corvel_product::testHookSetting(name.constData()), QString());
        if (!corvel::testHooksBuilt())
            return;
        QCOMPARE(corvel::testHookSetting(name.constData()), QStringLiteral("/tmp/elsewhere"));
        qunsetenv(name.constData());
        QCOMPARE(corvel::testHookSetting(name.constData()), QString());
    }
};

QTEST_GUILESS_MAIN(TestTestHooks)
#include "tst_testhooks.moc"
