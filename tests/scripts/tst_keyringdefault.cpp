#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

// scripts/keyring-default.py against a fresh gnome-keyring on a session bus
// of the test's own, started as scripts/start.sh, run-tests.sh and the lab
// start it: afterwards the keyring has a default collection and a secret
// written to it asks for no prompt (which would cover the window while the
// client waits on it). A keyring started without a password shows the fault
// first: no default collection at all.
class TestKeyringDefault : public QObject
{
    Q_OBJECT

    static constexpr int kHangGuardMs = 60000;

    // One session in this home: the keyring unlocked with the password, what
    // a client finds, the script, what a client finds then. The lines of
    // keyringcheck.py and the script's, in order.
    static QStringList session(const QString &home, const QByteArray &password)
    {
        ky::test::TestProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("KY_TEST_KEYRING_PASSWORD"), QString::fromLatin1(password));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("dbus-run-session"),
                      { "--", "sh", "-c",
                        "printf %s \"$KY_TEST_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
                        ">/dev/null && /usr/bin/python3 \"$1\" && printf %s \"$KY_TEST_KEYRING_PASSWORD\" | "
                        "/usr/bin/python3 \"$2\" && /usr/bin/python3 \"$1\"",
                        "session", sourceFilePath(QStringLiteral("tests/scripts/keyringcheck.py")),
                        sourceFilePath(QStringLiteral("scripts/keyring-default.py")) });
        if (!process.waitForFinished(kHangGuardMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            return { QStringLiteral("failed: exit code %1").arg(process.exitCode()) };
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        for (const char *program : { "dbus-run-session", "gnome-keyring-daemon" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                KY_FIXTURE_UNAVAILABLE(QStringLiteral("%1 is missing (scripts/deps.sh test)").arg(program));
        }
        if (ky::test::execute(QStringLiteral("/usr/bin/python3"), { "-c", "import dbus" }) != 0)
            KY_FIXTURE_UNAVAILABLE("Python's D-Bus binding is missing (python3-dbus, scripts/deps.sh test)");
    }

    void theKeyringHasADefaultThatAsksForNothing_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("foundFirst");
        // start.sh without KY_KEYRING_PASSWORD: the daemon makes no collection.
        QTest::newRow("no password") << QByteArray() << QStringLiteral("/ -");
        // run-tests.sh and the lab: the daemon makes "login" its default.
        QTest::newRow("a password") << QByteArray("ky-test-keyring")
                                    << QStringLiteral("/org/freedesktop/secrets/collection/login /");
    }
    void theKeyringHasADefaultThatAsksForNothing()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, foundFirst);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QStringList first = session(home.path(), password);
        QCOMPARE(first.size(), 3);
        QCOMPARE(first.at(0), foundFirst);
        const QString made = first.at(1);
        QVERIFY2(made.startsWith(QStringLiteral("/org/freedesktop/secrets/collection/")), qPrintable(made));
        QCOMPARE(first.at(2), made + QStringLiteral(" /"));

        // The next start in the same home keeps that default, unlocked.
        const QStringList second = session(home.path(), password);
        QCOMPARE(second.size(), 3);
        QVERIFY2(second.at(0).startsWith(made + QLatin1Char(' ')), qPrintable(second.at(0)));
        QCOMPARE(second.at(1), made);
        QCOMPARE(second.at(2), made + QStringLiteral(" /"));
        QCOMPARE(QDir(home.filePath(QStringLiteral(".local/share/keyrings"))).entryList({ "*.keyring" }).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeyringDefault)
#include "tst_keyringdefault.moc"
