/*
 * Exercises the credential store, and the encrypted settings built on it, against a live session
 * service. Some tests call the store in this process; others start a probe program on the sandbox
 * folder with a service name and read the JSON object it prints, so that keys, values and failures
 * cross a process boundary. The sandbox is made anew around each test function but the credential
 * store outlives it, so entries are kept apart by random service names, except in
 * productEntryNames. The two time-out tests swap the session bus for a socket that stays silent.
 */
#include <QTest>
#include <QTemporaryFile>
#include <QProcess>
#include <QLocalServer>

#include "common/settings/secureqsettings.h"
#include "platform/credentials/keychaincredentialstore.h"
#include "settingssandbox.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

// These tests talk to the session's real credential store (gnome-keyring over
// D-Bus, as the test runner sets it up).
class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

    // The secret the store answers with; empty when it holds none or fails.
    static QByteArray secret(CredentialStore &store, const QString &entry)
    {
        const corvel::platform::Result<std::optional<QByteArray>> read = store.read(entry);
        // The first test asks whether the read succeeded, the second whether it found an entry;
        // only then is the double dereference valid.
        return read && *read ? **read : QByteArray();
    }

    // Each call gives another name, so a test that reads back what a probe stored must keep the
    // name and pass it on, not call this twice.
    static QString uniqueService()
    {
        return QStringLiteral("KestrelYard-Test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // The probe's answer is its last line: the logger, when a program links
    // it, prints its (redacted) warnings on standard output before it.
    static QJsonObject probeAnswer(const QByteArray &output)
    {
        // Without the trim, the newline that ends the output would make the last piece empty. A
        // split gives at least one piece even for empty output, so constLast() has something to
        // return.
        const QList<QByteArray> lines = output.trimmed().split('\n');
        return QJsonDocument::fromJson(lines.constLast()).object();
    }

    // With an empty tail the probe only reads; a value in the tail is written after the read, so
    // "value" in the answer is what was stored before this run.
    QJsonObject runProbe(const QString &service, const QStringList &tail,
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        ky::test::TestProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(ky::test::buildPath("KY_SETTINGS_PROBE"),
                    QStringList{m_sandbox->path(), service, "10000", "Servers/serversList"} + tail);
        // The 30 seconds leave room for the 10000 ms time-out handed to the probe. A hang or a bad
        // exit gives an empty object, in which "written" and "valid" read as false.
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
            probe.kill();
            return {};
        }
        return probeAnswer(probe.readAllStandardOutput());
    }

    // Plain QSettings does no decryption, so this is the list as it lies in the store, with its
    // EncData prefix.
    QByteArray storedRaw() const
    {
        return QSettings("Probe Org", "Probe App").value("Servers/serversList").toByteArray();
    }

    // Set only between init and cleanup; both probe runners dereference it without a check.
    std::unique_ptr<SettingsSandbox> m_sandbox;

private slots:
    void initTestCase()
    {
        // Only the address is looked at here, not whether a credential service answers on it.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            KY_FIXTURE_UNAVAILABLE("needs a D-Bus session with a credential store (scripts/run-tests.sh provides one)");
    }
    void init() { m_sandbox = std::make_unique<SettingsSandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void readsWhatItWrote()
    {
        KeychainCredentialStore store(uniqueService());
        const corvel::platform::Result<std::optional<QByteArray>> none = store.read("settingsKeyTag");
        QVERIFY(none && !*none);

        // Zero bytes at the start, in the middle and at the end, and a byte that is not valid
        // UTF-8: handling the value as text would cut or change it. 7 bytes and 25 zeros make 32,
        // the size of a settings key.
        const QByteArray written = QByteArray::fromHex("00ff10200000aa") + QByteArray(25, '\0');
        QVERIFY(store.write("settingsKeyTag", written));
        const corvel::platform::Result<std::optional<QByteArray>> read = store.read("settingsKeyTag");
        QVERIFY(read && *read);
        QCOMPARE(**read, written);
        // Writing one entry must not make another entry of the same service appear.
        const corvel::platform::Result<std::optional<QByteArray>> otherNone = store.read("settingsIvTag");
        QVERIFY(otherNone && !*otherNone);
        // Removed, and removed again: gone either way.
        QVERIFY(store.remove("settingsKeyTag"));
        QVERIFY(store.remove("settingsKeyTag"));
        const corvel::platform::Result<std::optional<QByteArray>> removed = store.read("settingsKeyTag");
        QVERIFY(removed && !*removed);
    }

    void worksFromAnyThread()
    {
        const QString service = uniqueService();
        KeychainCredentialStore store(service);
        QVERIFY(store.write("entry", "value"));
        // The test thread blocks in wait() during the read, so the store has to answer without
        // help from the main event loop.
        QThread *caller = QThread::create([&store] { QCOMPARE(secret(store, "entry"), QByteArray("value")); });
        caller->start();
        QVERIFY(caller->wait(20000));
        delete caller;
    }

    // The stored list decrypts with the standard tool, with the key and IV as
    // the credential store holds them.
    void storedListDecryptsWithOpenSsl()
    {
        const QString service = uniqueService();
        const QByteArray list = "[{\"hostName\": \"192.0.2.1\", \"password\": \"p\"}]";
        // This run also creates the key and IV entries, so it must come before they are read
        // below.
        const QJsonObject first = runProbe(service, {QString::fromUtf8(list)});
        QCOMPARE(first.value("written").toBool(), true);

        KeychainCredentialStore credentials(service);
        const QByteArray key = secret(credentials, "settingsKeyTag");
        const QByteArray iv = secret(credentials, "settingsIvTag");
        // The stored IV has 32 bytes, but an AES block is 16 bytes long, so openssl gets only the
        // first 16 of them.
        QCOMPARE(key.size(), 32);
        QCOMPARE(iv.size(), 32);

        const QByteArray stored = storedRaw();
        QVERIFY(stored.startsWith("EncData"));
        QTemporaryFile cipherFile;
        QVERIFY(cipherFile.open());
        // Skips the 7 characters of "EncData"; what follows is the bare cipher text.
        cipherFile.write(stored.mid(7));
        // openssl opens the file by its name and would miss bytes still held in this object's
        // buffer.
        cipherFile.flush();

        ky::test::TestProcess openssl;
        openssl.start("openssl", {"enc", "-d", "-aes-256-cbc", "-K", key.toHex(), "-iv", iv.left(16).toHex(), "-in",
                                  cipherFile.fileName()});
        QVERIFY2(openssl.waitForFinished(10000), "openssl is needed for this test");
        QCOMPARE(openssl.exitCode(), 0);
        QByteArray expected = QByteArray::fromHex("0000000c00");
        // After the 5 leading bytes comes the length as four bytes, highest first, then the list
        // itself. Only the lowest byte is filled in, so the list must stay under 256 bytes; it has
        // 44, which makes 53 bytes in all.
        expected.append(char(0)).append(char(0)).append(char(0)).append(char(list.size()));
        expected.append(list);
        QCOMPARE(openssl.readAllStandardOutput(), expected);
    }

    // Entries are made once; another process finds and uses them.
    void secondProcessUsesTheSameKey()
    {
        const QString service = uniqueService();
        QCOMPARE(runProbe(service, {"[1]"}).value("written").toBool(), true);
        KeychainCredentialStore credentials(service);
        const QByteArray key = secret(credentials, "settingsKeyTag");
        const QByteArray iv = secret(credentials, "settingsIvTag");

        // One run shows both directions: it reads the first process's "[1]" and then replaces it.
        const QJsonObject second = runProbe(service, {"[1,2]"});
        QCOMPARE(second.value("valid").toBool(), true);
        QCOMPARE(second.value("value").toString(), QString("[1]"));
        QCOMPARE(second.value("written").toBool(), true);
        QCOMPARE(runProbe(service, {}).value("value").toString(), QString("[1,2]"));
        // A process that made new entries and encrypted the list again would pass the checks
        // above, so the bytes are compared too.
        QCOMPARE(secret(credentials, "settingsKeyTag"), key);
        QCOMPARE(secret(credentials, "settingsIvTag"), iv);
    }

    // Without any credential store the list is neither readable nor writable,
    // and what is stored stays as it was.
    void noReachableStoreLosesNothing()
    {
        const QString service = uniqueService();
        QCOMPARE(runProbe(service, {"[\"kept\"]"}).value("written").toBool(), true);
        const QByteArray stored = storedRaw();

        QProcessEnvironment isolated = QProcessEnvironment::systemEnvironment();
        // Nothing listens on this path, so connecting fails. DISPLAY goes as well, because D-Bus
        // can find or launch a session bus through it.
        isolated.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_sandbox->path() + "/no-bus");
        isolated.remove("DISPLAY");
        const QJsonObject cut = runProbe(service, {"[]"}, isolated);
        // A probe that crashed would also read as not valid and not written; this tells a refusal
        // from a crash.
        QVERIFY(!cut.isEmpty());
        QCOMPARE(cut.value("valid").toBool(), false);
        QCOMPARE(cut.value("written").toBool(), false);
        QCOMPARE(storedRaw(), stored);
        QCOMPARE(runProbe(service, {}).value("value").toString(), QString("[\"kept\"]"));
    }

    // The product's own entries, in a throw-away session only.
    void productEntryNames()
    {
        // The service name below is fixed, so in a real session the test would touch a user's own
        // entries. A home below the temporary folder is the sign of a throw-away one.
        if (!QDir::homePath().startsWith(QDir::tempPath()))
            KY_FIXTURE_UNAVAILABLE("runs only with a throw-away HOME and keyring (scripts/run-tests.sh provides one)");
        {
            // No credential store is passed in, so the default one is used, and its entries must
            // turn up under the service name read below.
            SecureQSettings store("Probe Org", "Probe App");
            QVERIFY(store.setValue("Servers/serversList", QByteArray("[]")));
        }
        KeychainCredentialStore credentials("KestrelYard-Keychain");
        QCOMPARE(secret(credentials, "settingsKeyTag").size(), 32);
        QCOMPARE(secret(credentials, "settingsIvTag").size(), 32);
    }

    // A store that never answers is waited for once: later changes fail
    // after the short busy wait, not after another full time-out each.
    void hangingStoreIsWaitedForOnce()
    {
        constexpr int kTimeoutMs = 3000;
        const QJsonObject result = runProbeOnSilentBus(
            {QString::number(kTimeoutMs), "Servers/serversList", "[]", "4", "50"});
        QVERIFY(!result.isEmpty());
        QCOMPARE(result.value("written").toBool(), false);
        const QJsonArray writeMs = result.value("writeMs").toArray();
        QCOMPARE(writeMs.size(), 4);
        // The first write takes at least the full 3000 ms, and each of the three after it must
        // stay below that.
        QVERIFY(writeMs.at(0).toInteger() >= kTimeoutMs);
        for (int i = 1; i < writeMs.size(); ++i)
            QVERIFY2(writeMs.at(i).toInteger() < kTimeoutMs, qPrintable(QString::number(writeMs.at(i).toInteger())));
        // A failed write must not leave the list behind in plain form either.
        QVERIFY(!QSettings("Probe Org", "Probe App").contains("Servers/serversList"));
    }

    void slowStoreTimesOut()
    {
        const QJsonObject result = runProbeOnSilentBus({"300", "Servers/serversList", "[]"});
        QVERIFY(!result.isEmpty());
        QCOMPARE(result.value("written").toBool(), false);
        QVERIFY(!QSettings("Probe Org", "Probe App").contains("Servers/serversList"));
    }

private:
    // Runs the probe (after its folder and service) against a session bus that
    // accepts connections but never answers; empty when it did not end well.
    QJsonObject runProbeOnSilentBus(const QStringList &arguments)
    {
        // Nothing reads from or answers the connections, so a client gets through and then waits.
        // The server must live until the probe has ended.
        QLocalServer silentBus;
        const QString socket = m_sandbox->path() + "/silent-bus";
        if (!silentBus.listen(socket))
            return {};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
        ky::test::TestProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(ky::test::buildPath("KY_SETTINGS_PROBE"), QStringList{m_sandbox->path(), uniqueService()} + arguments);
        if (!probe.waitForStarted())
            return {};
        // The bus accepts from this thread's event loop meanwhile.
        QElapsedTimer timer;
        timer.start();
        while (probe.state() != QProcess::NotRunning && timer.elapsed() < 60000)
            QTest::qWait(20);
        if (probe.state() != QProcess::NotRunning || probe.exitCode() != 0) {
            probe.kill();
            // kill() only asks for the end; waiting here lets the process be gone before its
            // QProcess object and the socket are destroyed.
            probe.waitForFinished();
            return {};
        }
        return probeAnswer(probe.readAllStandardOutput());
    }
};

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "tst_keychaincredentialstore.moc"
