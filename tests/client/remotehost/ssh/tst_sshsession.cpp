#include <QDir>
#include <QFuture>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QUuid>
#include <QTest>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "sshserverfixture.h"

using namespace corvel;

Q_DECLARE_METATYPE(corvel::ScriptVariables)

namespace {

const QString kHome = QString("/var/tmp/kytest-ssh-homes/") + SshServerFixture::kPasswordUser;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Temporary copies on the host that hold the marker; other test programs
// may upload through the same account at the same time.
QStringList hostCopiesWith(const QByteArray &marker)
{
    QStringList copies;
    const QFileInfoList files = QDir("/tmp").entryInfoList({"*.tmp"}, QDir::Files);
    for (const QFileInfo &file : files) {
        if (file.owner() != SshServerFixture::kPasswordUser)
            continue;
        QFile copy(file.filePath());
        if (!copy.open(QIODevice::ReadOnly) || copy.readAll().contains(marker))
            copies << file.fileName();
    }
    return copies;
}

QByteArray newMarker()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

void addOverwriteModes()
{
    QTest::addColumn<ScpOverwriteMode>("mode");
    QTest::newRow("replace") << ScpOverwriteMode::Replace;
    QTest::newRow("append") << ScpOverwriteMode::Append;
}

SshSession::OutputCallback appendTo(QString &text)
{
    return [&text](const QString &chunk, libssh::Client &) {
        text += chunk;
        return ErrorCode::NoError;
    };
}

} // namespace

class TestSshSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void replaceVars_data();
    void replaceVars();

    void runScript_data();
    void runScript();
    void runScriptBadInput();
    void freeTextCannotChangeScripts_data();
    void freeTextCannotChangeScripts();

    void runContainerScript_data();
    void runContainerScript();
    void uploadTextFileToContainer();
    void uploadToMissingContainer();
    void uploadThatCannotLand_data();
    void uploadThatCannotLand();
    void uploadRefusesUnsafeInput();
    void hostCopyGoesAfterTimeOut_data();
    void hostCopyGoesAfterTimeOut();
    void hostCopyGoesWithTheNextSessionAfterAnOutage();
    void getTextFileFromContainer();
    void uploadFile();
    void checkSshConnection();

private:
    QString logPath() const { return m_server.userFolder() + "/script.log"; }
    QString log() const { return QString::fromUtf8(readFile(logPath())); }

    SshServerFixture m_server;
    ServerCredentials m_credentials;
};

void TestSshSession::initTestCase()
{
    const QString error = m_server.start();
    if (!error.isEmpty())
        QFAIL(qPrintable(error));
    const QString knownHosts = m_server.writeKnownHostsFile();
    QVERIFY(!knownHosts.isEmpty());

    libssh::ClientSettings settings;
    settings.knownHostsFile = knownHosts;
    settings.globalKnownHostsFile = m_server.path("no_global_known_hosts");
    settings.connectTimeout = std::chrono::seconds(10);
    settings.inactivityLimit = std::chrono::seconds(20);
    libssh::Client::setSettings(settings);
    m_credentials = m_server.passwordCredentials();
}

void TestSshSession::init()
{
    QFile::remove(logPath());
}

void TestSshSession::cleanupTestCase()
{
    m_server.stop();
}

void TestSshSession::replaceVars_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<ScriptVariables>("vars");
    QTest::addColumn<QString>("expected");

    QTest::newRow("names are not delimited") << "route $OPENVPN_SUBNET_IP/$OPENVPN_SUBNET_CIDR"
                                             << ScriptVariables{{"$OPENVPN_SUBNET_IP", "10.8.0.0"},
                                                                {"$OPENVPN_SUBNET_CIDR", "24"}}
                                             << "route 10.8.0.0/24";
    QTest::newRow("every occurrence") << "$A $A" << ScriptVariables{{"$A", "x"}} << "x x";
    QTest::newRow("case-sensitive") << "$a $A" << ScriptVariables{{"$A", "x"}} << "$a x";
    QTest::newRow("list order, so a value naming a later variable is replaced too")
        << "$FIRST" << ScriptVariables{{"$FIRST", "$SECOND"}, {"$SECOND", "done"}} << "done";
    QTest::newRow("a prefix name replaced first wins") << "$PORT_HTTP"
                                                       << ScriptVariables{{"$PORT", "443"}, {"$PORT_HTTP", "80"}}
                                                       << "443_HTTP";
}

void TestSshSession::replaceVars()
{
    QFETCH(QString, script);
    QFETCH(ScriptVariables, vars);
    QFETCH(QString, expected);
    QCOMPARE(SshSession::replaceVars(script, vars), expected);
}

void TestSshSession::runScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedLog");

    QTest::newRow("comments, joined lines and a failing middle line")
        << "# prepare\r\n"
           "echo one >> $LOG\n"
           "no-such-command-here\n"
           "echo two \\\n"
           "  three >> $LOG\n"
           "#echo never >> $LOG\n"
           "echo four >> $LOG\n"
        << "one\ntwo three\nfour\n";
    QTest::newRow("empty and blank lines") << "\n  \n# note\necho x >> $LOG\n" << "x\n";
    QTest::newRow("indented comment goes to the shell") << "  # echo still a comment >> $LOG\n"
                                                           "echo y >> $LOG"
                                                        << "y\n";
    QTest::newRow("shell state does not carry over") << "cd /tmp\npwd >> $LOG" << kHome + "\n";
    QTest::newRow("joined with semicolons it does") << "cd /tmp ;\\\npwd >> $LOG" << "/tmp\n";
    QTest::newRow("trailing backslash group is dropped") << "echo kept >> $LOG\necho dropped >> $LOG \\"
                                                         << "kept\n";
    QTest::newRow("only comments") << "# one\n# two\n" << "<missing>";
}

void TestSshSession::runScript()
{
    QFETCH(QString, script);
    QFETCH(QString, expectedLog);

    SshSession session;
    QCOMPARE(session.runScript(m_credentials, script.replace("$LOG", logPath())), ErrorCode::NoError);
    QCOMPARE(log(), expectedLog);
}

void TestSshSession::runScriptBadInput()
{
    SshSession session;
    QCOMPARE(session.runScript(ServerCredentials{}, "echo never >> $LOG"), ErrorCode::InternalError);
    // A script resource that is missing reads as empty and runs nothing.
    QCOMPARE(session.runScript(m_credentials, scriptData(ContainerScriptKind::Dockerfile, DockerContainer::ShadowSocks)),
             ErrorCode::NoError);
    QCOMPARE(log(), QString("<missing>"));

    // A callback's code stops the script at that command.
    const SshSession::OutputCallback stop = [](const QString &, libssh::Client &) {
        return ErrorCode::ServerCancelInstallation;
    };
    QCOMPARE(session.runScript(m_credentials, QString("echo a >> $LOG\necho out\necho b >> $LOG").replace("$LOG", logPath()),
                               stop),
             ErrorCode::ServerCancelInstallation);
    QCOMPARE(log(), QString("a\n"));
}

void TestSshSession::freeTextCannotChangeScripts_data()
{
    // "OWNED" becomes a marker file's path; the texts try to create it.
    QTest::addColumn<QString>("text");
    QTest::newRow("double quote") << "verb 3\"; touch OWNED; \"";
    QTest::newRow("single quote") << "verb 3'; touch OWNED; '";
    QTest::newRow("semicolon") << "verb 3; touch OWNED";
    QTest::newRow("command substitution") << "verb $(touch OWNED)";
    QTest::newRow("backticks") << "verb `touch OWNED`";
    QTest::newRow("here-document delimiter") << "verb 3\nEOF\ntouch OWNED\ncat > /dev/null <<EOF";
    QTest::newRow("line continuation") << "verb 3 \\\ntouch OWNED";
    QTest::newRow("variable") << "verb ${PATH:+x}$(touch OWNED)$HOME";
}

// The additional configuration texts are the user's free text: on the
// server they reach the file they are meant for, as typed, and run nothing.
void TestSshSession::freeTextCannotChangeScripts()
{
    QFETCH(QString, text);
    const QString root = m_server.createContainer("corvel-openvpn");
    const QString owned = "/tmp/owned-" + newMarker();
    text.replace("OWNED", owned);

    OpenVpnProtocolConfig openVpn;
    openVpn.serverConfig.additionalServerConfig = text;
    openVpn.serverConfig.additionalClientConfig = text;
    ContainerConfig config;
    config.container = DockerContainer::OpenVpn;
    config.protocolConfig = ProtocolConfig(openVpn);
    ErrorCode varsError = ErrorCode::UnknownError;
    const ScriptVariables vars = openVpnScriptVars(config, &varsError);
    QCOMPARE(varsError, ErrorCode::NoError);

    // A configure script inside the container writes a file through an
    // unquoted here-document.
    const QString configure = "mkdir -p /opt/corvel/openvpn\n"
                              "cat > /opt/corvel/openvpn/server.conf <<EOF\n"
                              "port $OPENVPN_PORT\n"
                              "$OPENVPN_ADDITIONAL_SERVER_CONFIG\n"
                              "EOF\n";
    SshSession session;
    QCOMPARE(session.runContainerScript(m_credentials, DockerContainer::OpenVpn,
                                        SshSession::replaceVars(configure, vars)),
             ErrorCode::NoError);
    QString typed = text;
    while (typed.endsWith('\n'))
        typed.chop(1);
    QCOMPARE(QString::fromUtf8(readFile(root + "/opt/corvel/openvpn/server.conf")), "port 1194\n" + typed + "\n");

    // A host script line uses it in double quotes.
    const QString hostLine = "printf '%s\\n' \"$OPENVPN_ADDITIONAL_CLIENT_CONFIG\" > " + logPath();
    QCOMPARE(session.runScript(m_credentials, SshSession::replaceVars(hostLine, vars)), ErrorCode::NoError);
    QCOMPARE(log(), typed + "\n");

    QVERIFY(!QFile::exists(owned));
    QVERIFY(!QFile::exists(root + owned));
}

void TestSshSession::runContainerScript_data()
{
    QTest::addColumn<DockerContainer>("container");
    QTest::addColumn<QString>("shell");
    QTest::newRow("bash container") << DockerContainer::OpenVpn << "shell:bash\n";
    QTest::newRow("sh container") << DockerContainer::MtProxy << "shell:\n";
}

void TestSshSession::runContainerScript()
{
    QFETCH(DockerContainer, container);
    QFETCH(QString, shell);
    const QString root = m_server.createContainer(ContainerProps::containerToString(container));
    const QByteArray marker = newMarker();

    // One file, so shell state carries from line to line inside it.
    const QString script = "# " + marker + "\n"
                           "mkdir -p /data\n"
                           "cd /data\n"
                           "echo hello > out.txt\n"
                           "cat out.txt\n"
                           "echo \"shell:${BASH_VERSION:+bash}\"\n"
                           "echo oops >&2\n";
    QString out;
    QString err;
    SshSession session;
    QCOMPARE(session.runContainerScript(m_credentials, container, script, appendTo(out), appendTo(err)),
             ErrorCode::NoError);
    QCOMPARE(out, "hello\n" + shell);
    QCOMPARE(err, QString("oops\n"));
    QCOMPARE(readFile(root + "/data/out.txt"), QByteArray("hello\n"));
    // The uploaded script and the host copy are gone.
    QCOMPARE(QDir(root + "/opt/corvel").entryList(QDir::Files), QStringList());
    QCOMPARE(hostCopiesWith(marker), QStringList());
}

void TestSshSession::uploadTextFileToContainer()
{
    const QString root = m_server.createContainer("corvel-xray");
    const QByteArray marker = newMarker();
    SshSession session;

    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Xray, m_credentials, marker + "\n",
                                               "/opt/corvel/xray/server.json"),
             ErrorCode::NoError);
    QCOMPARE(readFile(root + "/opt/corvel/xray/server.json"), marker + "\n");
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Xray, m_credentials, "second\n",
                                               "/opt/corvel/xray/server.json", ScpOverwriteMode::Replace),
             ErrorCode::NoError);
    QCOMPARE(readFile(root + "/opt/corvel/xray/server.json"), QByteArray("second\n"));
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Xray, m_credentials, "third " + marker + "\n",
                                               "/opt/corvel/xray/server.json", ScpOverwriteMode::Append),
             ErrorCode::NoError);
    QCOMPARE(readFile(root + "/opt/corvel/xray/server.json"), "second\nthird " + marker + "\n");
    // Appending to a file that does not exist creates it.
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Xray, m_credentials, "ключ ✓\n",
                                               "/opt/corvel/xray/clients/new.txt", ScpOverwriteMode::Append),
             ErrorCode::NoError);
    QCOMPARE(readFile(root + "/opt/corvel/xray/clients/new.txt"), QString("ключ ✓\n").toUtf8());

    // The copies can hold secrets: none is left on the host or in the container.
    QCOMPARE(hostCopiesWith(marker), QStringList());
    QCOMPARE(QDir(root + "/tmp").entryList(QDir::Files), QStringList());

    // A container restart, as the maintenance commands send it.
    const QString restart = SshSession::replaceVars(
        "sudo docker restart $CONTAINER_NAME", genBaseVars(m_credentials, DockerContainer::Xray, QString(), QString()));
    QString out;
    QCOMPARE(session.runScript(m_credentials, restart, appendTo(out)), ErrorCode::NoError);
    QCOMPARE(out, QString("corvel-xray\n"));
    QCOMPARE(readFile(root + "/.restarts"), QByteArray("restarted\n"));
}

void TestSshSession::uploadToMissingContainer()
{
    const QByteArray marker = newMarker();
    SshSession session;
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Telemt, m_credentials, marker, "/data/x.txt"),
             ErrorCode::ServerContainerMissingError);
    QCOMPARE(session.runContainerScript(m_credentials, DockerContainer::Telemt, "echo " + marker),
             ErrorCode::ServerContainerMissingError);
    QCOMPARE(hostCopiesWith(marker), QStringList());
}

void TestSshSession::uploadThatCannotLand_data()
{
    addOverwriteModes();
}

// The container is there but the copy fails inside it (the target's folder is
// a file): that is a failed upload, not a stored file.
void TestSshSession::uploadThatCannotLand()
{
    QFETCH(ScpOverwriteMode, mode);
    const QString root = m_server.createContainer("corvel-xray");
    QVERIFY(QDir(root).mkpath("opt"));
    QFile blocker(root + "/opt/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QByteArray marker = newMarker();
    SshSession session;
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Xray, m_credentials, marker, "/opt/blocker/x.json",
                                               mode),
             ErrorCode::ServerDockerFailedError);
    QCOMPARE(hostCopiesWith(marker), QStringList());
    QCOMPARE(QDir(root + "/tmp").entryList(QDir::Files), QStringList());
}

void TestSshSession::uploadRefusesUnsafeInput()
{
    const QString root = m_server.createContainer("corvel-sftp");
    SshSession session;
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Sftp, m_credentials, "x",
                                               "/tmp/a\"; touch /owned; \"b"),
             ErrorCode::ServerCheckFailed);
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Sftp, m_credentials, "x", "/data/x.txt",
                                               ScpOverwriteMode(3)),
             ErrorCode::NotImplementedError);
    ErrorCode error = ErrorCode::NoError;
    QCOMPARE(session.getTextFileFromContainer(DockerContainer::Sftp, m_credentials, "/x'; touch /owned; '", error),
             QByteArray());
    QCOMPARE(error, ErrorCode::ServerCheckFailed);
    QCOMPARE(session.uploadFile(m_credentials, "x", "/tmp/$(touch ~/owned)"), ErrorCode::ServerCheckFailed);
    QVERIFY(!QFile::exists(root + "/owned"));
    QVERIFY(!QFile::exists(kHome + "/owned"));

    // A host text that would change the container commands stops the upload
    // before anything reaches the server.
    const QByteArray marker = newMarker();
    ServerCredentials hostile = m_credentials;
    hostile.hostName = "127.0.0.1;touch${IFS}~/owned";
    SshSession other;
    QCOMPARE(other.runContainerScript(hostile, DockerContainer::Sftp, "echo " + marker), ErrorCode::ServerCheckFailed);
    QCOMPARE(hostCopiesWith(marker), QStringList());
}

void TestSshSession::hostCopyGoesAfterTimeOut_data()
{
    addOverwriteModes();
}

// The copy into the container hangs without a word until the inactivity
// limit ends the command: the host copy of the text still goes.
void TestSshSession::hostCopyGoesAfterTimeOut()
{
    QFETCH(ScpOverwriteMode, mode);
    const QString root = m_server.createContainer("corvel-sftp");
    const QString hold = root + "/.hold-cp";
    QFile holdFile(hold);
    QVERIFY(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    const auto release = qScopeGuard([&hold] { QFile::remove(hold); });

    const libssh::ClientSettings usual = libssh::Client::settings();
    libssh::ClientSettings quick = usual;
    // Short, since the held copy hangs until it, yet long enough for the
    // removal of the host copy that runs under the same limit on a loaded machine.
    quick.inactivityLimit = std::chrono::milliseconds(3000);
    libssh::Client::setSettings(quick);
    const auto restore = qScopeGuard([&usual] { libssh::Client::setSettings(usual); });

    const QByteArray marker = newMarker();
    SshSession session;
    QCOMPARE(session.uploadTextFileToContainer(DockerContainer::Sftp, m_credentials, "secret " + marker,
                                               "/data/secret.txt", mode),
             ErrorCode::SshTimeoutError);
    QCOMPARE(hostCopiesWith(marker), QStringList());
}

// The server stops answering while the copy into the container runs, and is
// still out of reach when the host copy's removal connects afresh: the copy
// stays on the server until the next session to it removes it.
void TestSshSession::hostCopyGoesWithTheNextSessionAfterAnOutage()
{
    const QString root = m_server.createContainer("corvel-sftp");
    const QString hold = root + "/.hold-cp";
    QFile holdFile(hold);
    QVERIFY(holdFile.open(QIODevice::WriteOnly));
    holdFile.close();
    const auto release = qScopeGuard([this, &hold] {
        m_server.resume();
        QFile::remove(hold);
    });

    const libssh::ClientSettings usual = libssh::Client::settings();
    libssh::ClientSettings quick = usual;
    quick.inactivityLimit = std::chrono::milliseconds(3000);
    quick.connectTimeout = std::chrono::milliseconds(2000);
    libssh::Client::setSettings(quick);
    const auto restore = qScopeGuard([&usual] { libssh::Client::setSettings(usual); });

    const QByteArray marker = newMarker();
    const ServerCredentials credentials = m_credentials;
    QFuture<ErrorCode> upload = QtConcurrent::run([credentials, marker] {
        SshSession session;
        return session.uploadTextFileToContainer(DockerContainer::Sftp, credentials, "secret " + marker,
                                                 "/data/secret.txt");
    });
    // The copy has landed and the copy into the container is held: the
    // server goes silent.
    QVERIFY(QTest::qWaitFor([&marker] { return !hostCopiesWith(marker).isEmpty(); }, 60000));
    m_server.suspend();
    QVERIFY(QTest::qWaitFor([&upload] { return upload.isFinished(); }, 60000));
    QCOMPARE(upload.result(), ErrorCode::SshTimeoutError);
    QCOMPARE(hostCopiesWith(marker).size(), 1);

    m_server.resume();
    QFile::remove(hold);
    SshSession next;
    QString out;
    QCOMPARE(next.runScript(credentials, "echo back", appendTo(out)), ErrorCode::NoError);
    QCOMPARE(out, QString("back\n"));
    QCOMPARE(hostCopiesWith(marker), QStringList());
}

void TestSshSession::getTextFileFromContainer()
{
    const QString root = m_server.createContainer("corvel-wireguard");
    QDir().mkpath(root + "/opt/corvel/wireguard");
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content.append(char(i % 256));
    QFile file(root + "/opt/corvel/wireguard/wg0.conf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    SshSession session;
    ErrorCode error = ErrorCode::UnknownError;
    QCOMPARE(session.getTextFileFromContainer(DockerContainer::WireGuard, m_credentials,
                                              "/opt/corvel/wireguard/wg0.conf", error),
             content);
    QCOMPARE(error, ErrorCode::NoError);

    error = ErrorCode::UnknownError;
    QCOMPARE(session.getTextFileFromContainer(DockerContainer::WireGuard, m_credentials, "/opt/none.conf", error),
             QByteArray());
    QCOMPARE(error, ErrorCode::NoError);
}

void TestSshSession::uploadFile()
{
    const QByteArray data(40000, 'd');
    SshSession session;
    const QString target = m_server.userFolder() + "/Dockerfile";
    QCOMPARE(session.uploadFile(m_credentials, data, target), ErrorCode::NoError);
    QCOMPARE(readFile(target), data);
}

void TestSshSession::checkSshConnection()
{
    SshSession session;
    ErrorCode error = ErrorCode::UnknownError;
    const QString answer = session.checkSshConnection(m_credentials, error);
    QCOMPARE(error, ErrorCode::NoError);
    QVERIFY2(answer.startsWith("Linux "), qPrintable(answer));
    QVERIFY(answer.endsWith("\n"));

    ServerCredentials wrong = m_credentials;
    wrong.secretData = "wrong";
    QCOMPARE(session.checkSshConnection(wrong, error), answer); // the open session is reused as it is
    QCOMPARE(error, ErrorCode::NoError);

    SshSession fresh;
    QCOMPARE(fresh.checkSshConnection(wrong, error), QString());
    QCOMPARE(error, ErrorCode::SshRequestDeniedError);
}

QTEST_GUILESS_MAIN(TestSshSession)
#include "tst_sshsession.moc"
