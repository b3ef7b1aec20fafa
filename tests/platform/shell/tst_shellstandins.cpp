#include <QStandardPaths>
#include <QTest>

#include "platform/shell/closerequest.h"
#include "platform/shell/registrysettings.h"

using namespace corvel::platform;

class TestShellStandIns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void registryPaths_data()
    {
        QTest::addColumn<QString>("registryPath");
        QTest::addColumn<QString>("file"); // below the folder; empty: maps to nothing

        QTest::newRow("application id entry")
            << "HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\KestrelYard.Windows.Client"
            << "HKEY_CURRENT_USER/Software/Classes/AppUserModelId/KestrelYard.Windows.Client.conf";
        QTest::newRow("autostart") << "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
                                   << "HKEY_CURRENT_USER/Software/Microsoft/Windows/CurrentVersion/Run.conf";
        QTest::newRow("machine hive") << "HKEY_LOCAL_MACHINE\\Software\\X" << "";
        QTest::newRow("hive alone") << "HKEY_CURRENT_USER" << "";
        QTest::newRow("relative") << "Software\\Classes\\X" << "";
        QTest::newRow("parent part") << "HKEY_CURRENT_USER\\Software\\..\\..\\x" << "";
        QTest::newRow("dot part") << "HKEY_CURRENT_USER\\.\\x" << "";
        QTest::newRow("empty part") << "HKEY_CURRENT_USER\\\\x" << "";
        QTest::newRow("trailing separator") << "HKEY_CURRENT_USER\\x\\" << "";
        QTest::newRow("slash") << "HKEY_CURRENT_USER\\a/../../b" << "";
        QTest::newRow("control character") << "HKEY_CURRENT_USER\\a\nb" << "";
        QTest::newRow("empty") << "" << "";
    }

    void registryPaths()
    {
        QFETCH(QString, registryPath);
        QFETCH(QString, file);

        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/kestrelyard-registry/");
        const QString mapped = registrySettingsFile(registryPath);
        QCOMPARE(mapped, file.isEmpty() ? QString() : folder + file);
        QCOMPARE(openRegistrySettings(registryPath) != nullptr, !file.isEmpty());
    }

    void valuesReadBack()
    {
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\AppUserModelId\\Test");
        {
            const auto entry = openRegistrySettings(key);
            entry->setValue(QStringLiteral("DisplayName"), QStringLiteral("KYVPN"));
            entry->sync();
            QCOMPARE(entry->status(), QSettings::NoError);
        }
        QCOMPARE(openRegistrySettings(key)->value(QStringLiteral("DisplayName")).toString(), QStringLiteral("KYVPN"));
        QFile::remove(registrySettingsFile(key));
    }

    void closeRequests_data()
    {
        QTest::addColumn<quintptr>("window");
        QTest::addColumn<quintptr>("activeWindow");
        QTest::addColumn<bool>("endsClient");

        QTest::newRow("the active window") << quintptr(7) << quintptr(7) << false;
        QTest::newRow("another window") << quintptr(8) << quintptr(7) << true;
        QTest::newRow("no window active") << quintptr(8) << quintptr(0) << true;
        QTest::newRow("the whole process") << quintptr(0) << quintptr(7) << true;
    }

    void closeRequests()
    {
        QFETCH(quintptr, window);
        QFETCH(quintptr, activeWindow);
        QFETCH(bool, endsClient);
        QCOMPARE(closeRequestEndsClient({ window, activeWindow }), endsClient);
    }
};

QTEST_GUILESS_MAIN(TestShellStandIns)
#include "tst_shellstandins.moc"
