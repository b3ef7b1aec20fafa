#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QTest>
#include <QTimer>
#include <QTemporaryFile>

#include "client/remotehost/ssh/client.h"
#include "sshserverfixture.h"

using corvel::ErrorCode;
using corvel::ServerCredentials;
using libssh::Client;


namespace {

// Collects what a command delivers, in arrival order.
struct OutputLog
{
    QString out;
    QString err;
    QStringList order;

    Client::OutputCallback stdOut()
    {
        return [this](const QString &chunk, Client &) {
            out += chunk;
            order << "out";
            return ErrorCode::NoError;
        };
    }
    Client::OutputCallback stdErr()
    {
        return [this](const QString &chunk, Client &) {
            err += chunk;
            order << "err";
            return ErrorCode::NoError;
        };
    }
};

} // namespace

class TestSshClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void login_data();
    void login();
    void refusesHostKeyNotKnown_data();
    void refusesHostKeyNotKnown();
    void reusesConnectedSession();

    void deliversAllStdoutThenStderr_data();
    void deliversAllStdoutThenStderr();
    void muchStderrBeforeStdoutEnds_data();
    void muchStderrBeforeStdoutEnds();
    void callbackCodeStopsCommand();
    void writeToChannelAnswersPrompt();
    void writeToChannelWithoutChannelFails();
    void worksFromTaskOfFullPool();

    void scpCopiesFile_data();
    void scpCopiesFile();
    void scpMissingLocalFile();
    void scpWriteFailureOnServer();

    void decryptsPrivateKey_data();
    void decryptsPrivateKey();

    void stoppedServerTimesOutOnConnect();
    void silentCommandTimesOut();
    void quietCommandOutlivesConnectTimeout();
    void serverStoppingMidSessionTimesOut();

private:
    void useKnownHosts(const QString &content);
    QString remoteFile(const QString &name) const;
    // Connects under a short connect time-out, trying again when a loaded
    // machine missed it: the tests using it are about later steps.
    ErrorCode connectUnderShortTimeout(Client &client) const;

    SshServerFixture m_server;
    libssh::ClientSettings m_settings;
};

void TestSshClient::initTestCase()
{
    const QString error = m_server.start();
    if (!error.isEmpty())
        QFAIL(qPrintable(error));
    m_settings.connectTimeout = std::chrono::seconds(10);
    m_settings.inactivityLimit = std::chrono::seconds(20);
    m_settings.globalKnownHostsFile = m_server.path("no_global_known_hosts");
}

void TestSshClient::init()
{
    useKnownHosts(m_server.knownHostsLine() + "\n");
}

void TestSshClient::cleanupTestCase()
{
    m_server.stop();
}

void TestSshClient::useKnownHosts(const QString &content)
{
    const QString file = m_server.path("known_hosts");
    QFile known(file);
    QVERIFY(known.open(QIODevice::WriteOnly | QIODevice::Truncate));
    known.write(content.toUtf8());
    known.close();
    libssh::ClientSettings settings = m_settings;
    settings.knownHostsFile = file;
    Client::setSettings(settings);
}

ErrorCode TestSshClient::connectUnderShortTimeout(Client &client) const
{
    ErrorCode connected = ErrorCode::UnknownError;
    for (int attempt = 0; attempt < 10 && connected != ErrorCode::NoError; ++attempt)
        connected = client.connectToHost(m_server.passwordCredentials());
    return connected;
}

QString TestSshClient::remoteFile(const QString &name) const
{
    return m_server.userFolder() + "/" + name;
}

void TestSshClient::login_data()
{
    QTest::addColumn<ServerCredentials>("credentials");
    QTest::addColumn<ErrorCode>("expected");

    const ServerCredentials password = m_server.passwordCredentials();
    ServerCredentials wrongPassword = password;
    wrongPassword.secretData = "not-the-password";
    ServerCredentials beginOnly = password;
    beginOnly.secretData = "BEGIN but no key";
    ServerCredentials notAKey = m_server.keyCredentials(false);
    notAKey.secretData = "-----BEGIN OPENSSH PRIVATE KEY-----\nbm90IGEga2V5\n-----END OPENSSH PRIVATE KEY-----\n";
    ServerCredentials keyForOtherUser = m_server.keyCredentials(false);
    keyForOtherUser.userName = SshServerFixture::kPasswordUser;

    QTest::newRow("password") << password << ErrorCode::NoError;
    QTest::newRow("key") << m_server.keyCredentials(false) << ErrorCode::NoError;
    QTest::newRow("key with passphrase") << m_server.keyCredentials(true) << ErrorCode::NoError;
    QTest::newRow("wrong password") << wrongPassword << ErrorCode::SshRequestDeniedError;
    QTest::newRow("BEGIN alone is a password") << beginOnly << ErrorCode::SshRequestDeniedError;
    QTest::newRow("key text that is no key") << notAKey << ErrorCode::SshPrivateKeyFormatError;
    QTest::newRow("key not authorized") << keyForOtherUser << ErrorCode::SshRequestDeniedError;
    QTest::newRow("empty credentials") << ServerCredentials{} << ErrorCode::InternalError;
}

void TestSshClient::login()
{
    QFETCH(ServerCredentials, credentials);
    QFETCH(ErrorCode, expected);

    // The passphrase provider is process-wide; it is stored by a decryption.
    Client keyHolder;
    QString unused;
    keyHolder.getDecryptedPrivateKey(m_server.keyCredentials(true), unused,
                                     [] { return QString(SshServerFixture::kKeyPassphrase); });

    Client client;
    QCOMPARE(client.connectToHost(credentials), expected);
    if (expected == ErrorCode::NoError) {
        OutputLog log;
        QCOMPARE(client.executeCommand("id -un", log.stdOut(), log.stdErr()), ErrorCode::NoError);
        QCOMPARE(log.out.trimmed(), credentials.userName);
    }
}

void TestSshClient::refusesHostKeyNotKnown_data()
{
    QTest::addColumn<QString>("knownHosts");
    QTest::newRow("unknown host") << QString();
    QTest::newRow("changed host key") << m_server.foreignKnownHostsLine() + "\n";
}

void TestSshClient::refusesHostKeyNotKnown()
{
    QFETCH(QString, knownHosts);
    useKnownHosts(knownHosts);

    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::SshRequestDeniedError);
    QFile known(m_server.path("known_hosts"));
    QVERIFY(known.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(known.readAll()), knownHosts); // nothing was added

    // The refused session is gone: the next call starts a new one.
    useKnownHosts(m_server.knownHostsLine() + "\n");
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
}

void TestSshClient::reusesConnectedSession()
{
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    // A frozen server shows that the second call talks to nobody.
    m_server.suspend();
    QElapsedTimer timer;
    timer.start();
    const ErrorCode second = client.connectToHost(m_server.passwordCredentials());
    const qint64 elapsed = timer.elapsed();
    m_server.resume();
    QCOMPARE(second, ErrorCode::NoError);
    // Talking to the frozen server would last the whole connect time-out.
    QVERIFY2(elapsed < std::chrono::milliseconds(m_settings.connectTimeout).count() / 2,
             qPrintable(QString::number(elapsed)));
}

void TestSshClient::deliversAllStdoutThenStderr_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectedOut");
    QTest::addColumn<QString>("expectedErr");

    QTest::newRow("interleaved") << "echo out1; echo err1 >&2; sleep 0.2; echo out2; echo err2 >&2"
                                 << "out1\nout2\n" << "err1\nerr2\n";
    QTest::newRow("stderr only") << "echo only-err >&2" << "" << "only-err\n";
    QTest::newRow("zero byte ends the text") << "printf 'ab\\000cd'" << "ab" << "";
    QTest::newRow("failing command is no error") << "echo before; exit 3" << "before\n" << "";
    QTest::newRow("more than one chunk") << "head -c 10000 /dev/zero | tr '\\0' x" << QString(10000, 'x') << "";
}

void TestSshClient::deliversAllStdoutThenStderr()
{
    QFETCH(QString, command);
    QFETCH(QString, expectedOut);
    QFETCH(QString, expectedErr);

    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    OutputLog log;
    QCOMPARE(client.executeCommand(command, log.stdOut(), log.stdErr()), ErrorCode::NoError);
    QCOMPARE(log.out, expectedOut);
    QCOMPARE(log.err, expectedErr);
    const qsizetype firstErr = log.order.indexOf("err");
    if (firstErr >= 0)
        QVERIFY(!log.order.mid(firstErr).contains("out"));
    if (expectedOut.isEmpty())
        QVERIFY(!log.order.contains("out"));
}

void TestSshClient::muchStderrBeforeStdoutEnds_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("1 MB") << 1024 * 1024;
    QTest::newRow("4 MB") << 4 * 1024 * 1024;
    QTest::newRow("16 MB") << 16 * 1024 * 1024;
}

// Standard error that fills every buffer before standard output ends must
// not hold the command up: it is read as it comes and handed on afterwards.
void TestSshClient::muchStderrBeforeStdoutEnds()
{
    QFETCH(int, size);
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    qsizetype errBytes = 0;
    qsizetype errNotE = 0;
    QString out;
    bool errBeforeOut = false;
    const Client::OutputCallback stdOut = [&](const QString &chunk, Client &) {
        out += chunk;
        errBeforeOut = errBeforeOut || errBytes > 0;
        return ErrorCode::NoError;
    };
    const Client::OutputCallback stdErr = [&](const QString &chunk, Client &) {
        errBytes += chunk.size();
        errNotE += chunk.size() - chunk.count('e');
        return ErrorCode::NoError;
    };
    const QString command = QString("echo start; head -c %1 /dev/zero | tr '\\0' e >&2; echo end").arg(size);
    QCOMPARE(client.executeCommand(command, stdOut, stdErr), ErrorCode::NoError);
    QCOMPARE(out, QString("start\nend\n"));
    QCOMPARE(errBytes, qsizetype(size));
    QCOMPARE(errNotE, qsizetype(0));
    QVERIFY(!errBeforeOut);
    QCOMPARE(client.lastExitStatus(), 0);
}

void TestSshClient::callbackCodeStopsCommand()
{
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    int calls = 0;
    const Client::OutputCallback refuse = [&calls](const QString &, Client &) {
        ++calls;
        return ErrorCode::ServerCancelInstallation;
    };
    QCOMPARE(client.executeCommand("echo a; sleep 0.2; echo b", refuse, {}), ErrorCode::ServerCancelInstallation);
    QCOMPARE(calls, 1);
    // The client is still usable afterwards.
    OutputLog log;
    QCOMPARE(client.executeCommand("echo again", log.stdOut(), log.stdErr()), ErrorCode::NoError);
    QCOMPARE(log.out, QString("again\n"));
}

void TestSshClient::writeToChannelAnswersPrompt()
{
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    QString out;
    const Client::OutputCallback answer = [&out](const QString &chunk, Client &self) {
        out += chunk;
        if (chunk.contains("Name?"))
            return self.writeToChannel("kestrel");
        return ErrorCode::NoError;
    };
    QCOMPARE(client.executeCommand("printf 'Name? '; read -r answer; echo \"got:$answer\"", answer, {}),
             ErrorCode::NoError);
    QCOMPARE(out, QString("Name? got:kestrel\n"));
}

void TestSshClient::writeToChannelWithoutChannelFails()
{
    Client client;
    QCOMPARE(client.writeToChannel("nobody listens"), ErrorCode::SshInternalError);
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    QCOMPARE(client.writeToChannel("nobody listens"), ErrorCode::SshInternalError);
}

void TestSshClient::worksFromTaskOfFullPool()
{
    // Operations run as pool tasks and wait for a pool task of their own.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const ServerCredentials credentials = m_server.passwordCredentials();
    QFuture<QString> result = QtConcurrent::run(pool, [credentials] {
        Client client;
        QString out;
        const Client::OutputCallback collect = [&out](const QString &chunk, Client &) {
            out += chunk;
            return ErrorCode::NoError;
        };
        if (client.connectToHost(credentials) != ErrorCode::NoError)
            return QString("no connection");
        client.executeCommand("echo from-task", collect, {});
        return out;
    });
    const bool finished = QTest::qWaitFor([&result] { return result.isFinished(); }, 20000);
    pool->setMaxThreadCount(threads);
    QVERIFY(finished);
    QCOMPARE(result.result(), QString("from-task\n"));
}

void TestSshClient::scpCopiesFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<libssh::ScpOverwriteMode>("mode");
    QTest::newRow("several chunks, replace") << 16384 * 3 + 123 << libssh::ScpOverwriteMode::Replace;
    QTest::newRow("exactly one chunk, append mode") << 16384 << libssh::ScpOverwriteMode::Append;
    QTest::newRow("empty file") << 0 << libssh::ScpOverwriteMode::Replace;
}

void TestSshClient::scpCopiesFile()
{
    QFETCH(int, size);
    QFETCH(libssh::ScpOverwriteMode, mode);

    QByteArray content(size, Qt::Uninitialized);
    for (char &byte : content)
        byte = char(QRandomGenerator::global()->bounded(256));
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(content);
    local.close();

    const QString target = remoteFile(QString("scp-%1.bin").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile::remove(target);
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    QCOMPARE(client.scpFileCopy(mode, local.fileName(), target, "unused"), ErrorCode::NoError);

    QFile copied(target);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), content);
    // Uploads can hold secrets: nobody but the owner may read them.
    QVERIFY(!(copied.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
    QFile::remove(target);
}

void TestSshClient::scpMissingLocalFile()
{
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    QCOMPARE(client.scpFileCopy(libssh::ScpOverwriteMode::Replace, m_server.path("no-such-file"),
                                remoteFile("never.bin"), "unused"),
             ErrorCode::OpenError);
    QFile::remove(remoteFile("never.bin"));
}

void TestSshClient::scpWriteFailureOnServer()
{
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(QByteArray(100, 'x'));
    local.close();
    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    // The server takes the header, then cannot store the data.
    QVERIFY(client.scpFileCopy(libssh::ScpOverwriteMode::Replace, local.fileName(), "/dev/full", "unused")
            != ErrorCode::NoError);
}

void TestSshClient::decryptsPrivateKey_data()
{
    QTest::addColumn<ServerCredentials>("credentials");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<ErrorCode>("expected");

    ServerCredentials notAKey = m_server.keyCredentials(false);
    notAKey.secretData = "just some text";
    QTest::newRow("protected key") << m_server.keyCredentials(true) << SshServerFixture::kKeyPassphrase
                                   << ErrorCode::NoError;
    QTest::newRow("plain key") << m_server.keyCredentials(false) << "" << ErrorCode::NoError;
    QTest::newRow("wrong passphrase") << m_server.keyCredentials(true) << "wrong" << ErrorCode::SshPrivateKeyError;
    QTest::newRow("not a key") << notAKey << "" << ErrorCode::SshPrivateKeyError;
}

void TestSshClient::decryptsPrivateKey()
{
    QFETCH(ServerCredentials, credentials);
    QFETCH(QString, passphrase);
    QFETCH(ErrorCode, expected);

    Client client;
    QString decrypted;
    QCOMPARE(client.getDecryptedPrivateKey(credentials, decrypted, [passphrase] { return passphrase; }), expected);
    if (expected != ErrorCode::NoError)
        return;

    // The decrypted key logs in with no provider that knows the passphrase.
    QString unused;
    client.getDecryptedPrivateKey(m_server.keyCredentials(false), unused, {});
    ServerCredentials decryptedCredentials = credentials;
    decryptedCredentials.secretData = decrypted;
    QVERIFY(decrypted.contains("PRIVATE KEY"));
    QCOMPARE(client.connectToHost(decryptedCredentials), ErrorCode::NoError);
}

void TestSshClient::stoppedServerTimesOutOnConnect()
{
    libssh::ClientSettings settings = Client::settings();
    settings.connectTimeout = std::chrono::milliseconds(1500);
    Client::setSettings(settings);

    m_server.suspend();
    Client client;
    QElapsedTimer timer;
    timer.start();
    const ErrorCode result = client.connectToHost(m_server.passwordCredentials());
    const qint64 elapsed = timer.elapsed();
    m_server.resume();

    QCOMPARE(result, ErrorCode::SshTimeoutError);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void TestSshClient::silentCommandTimesOut()
{
    libssh::ClientSettings settings = Client::settings();
    settings.inactivityLimit = std::chrono::milliseconds(2000);
    Client::setSettings(settings);

    Client client;
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
    // Output, even on standard error only, keeps a command alive however
    // long it runs.
    OutputLog log;
    QCOMPARE(client.executeCommand("for i in 1 2 3 4 5 6 7 8 9 10; do echo tick >&2; sleep 0.2; done", log.stdOut(),
                                   log.stdErr()),
             ErrorCode::NoError);
    QCOMPARE(log.err.count("tick"), 10);

    // Ended by the watchdog, long before the command would end by itself.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(client.executeCommand("sleep 60", {}, {}), ErrorCode::SshTimeoutError);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    // The dead session was dropped; a new connect works.
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::NoError);
}

void TestSshClient::quietCommandOutlivesConnectTimeout()
{
    // The connect time-out bounds the connection only: a command that is
    // quiet for longer is still running, not finished.
    constexpr int kConnectTimeoutMs = 1000;
    libssh::ClientSettings settings = Client::settings();
    settings.connectTimeout = std::chrono::milliseconds(kConnectTimeoutMs);
    Client::setSettings(settings);

    Client client;
    QCOMPARE(connectUnderShortTimeout(client), ErrorCode::NoError);

    // The command stays quiet until the test has seen more than the connect
    // time-out pass, however slowly the machine runs.
    const QString release = remoteFile("release-quiet-command");
    QFile::remove(release);
    QElapsedTimer quiet;
    QTimer releaser;
    releaser.setInterval(50);
    connect(&releaser, &QTimer::timeout, this, [&] {
        if (quiet.elapsed() > kConnectTimeoutMs * 3 / 2) {
            QFile file(release);
            file.open(QIODevice::WriteOnly);
            releaser.stop();
        }
    });
    quiet.start();
    releaser.start();
    OutputLog log;
    const QString command = QString("while [ ! -e '%1' ]; do sleep 0.05; done; echo late; echo later >&2").arg(release);
    QCOMPARE(client.executeCommand(command, log.stdOut(), log.stdErr()), ErrorCode::NoError);
    QVERIFY(quiet.elapsed() > kConnectTimeoutMs);
    QCOMPARE(log.out, QString("late\n"));
    QCOMPARE(log.err, QString("later\n"));
    QFile::remove(release);
}

void TestSshClient::serverStoppingMidSessionTimesOut()
{
    libssh::ClientSettings settings = Client::settings();
    settings.connectTimeout = std::chrono::milliseconds(1500);
    settings.inactivityLimit = std::chrono::milliseconds(800);
    Client::setSettings(settings);

    Client client;
    QCOMPARE(connectUnderShortTimeout(client), ErrorCode::NoError);
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write(QByteArray(1024 * 1024, 'k'));
    local.close();

    m_server.suspend();
    QElapsedTimer timer;
    timer.start();
    const ErrorCode command = client.executeCommand("echo hi", {}, {});
    const qint64 commandElapsed = timer.elapsed();
    QCOMPARE(client.connectToHost(m_server.passwordCredentials()), ErrorCode::SshTimeoutError);
    m_server.resume();

    QCOMPARE(command, ErrorCode::SshTimeoutError);
    QVERIFY2(commandElapsed < 5000, qPrintable(QString::number(commandElapsed)));

    QCOMPARE(connectUnderShortTimeout(client), ErrorCode::NoError);
    m_server.suspend();
    timer.restart();
    const ErrorCode copy = client.scpFileCopy(libssh::ScpOverwriteMode::Replace, local.fileName(),
                                              remoteFile("stalled.bin"), "unused");
    const qint64 copyElapsed = timer.elapsed();
    m_server.resume();
    QCOMPARE(copy, ErrorCode::SshTimeoutError);
    QVERIFY2(copyElapsed < 5000, qPrintable(QString::number(copyElapsed)));
    QFile::remove(remoteFile("stalled.bin"));
}

QTEST_GUILESS_MAIN(TestSshClient)
#include "tst_sshclient.moc"
