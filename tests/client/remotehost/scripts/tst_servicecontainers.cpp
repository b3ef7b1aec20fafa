#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QStandardPaths>

#include <future>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>

#include "client/remotehost/scriptlib/basevars.h"
#include "client/remotehost/scriptlib/messengerhosts.h"
#include "client/remotehost/scriptlib/protocolvars.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/ssh/sshsession.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "support/containerfixtures.h"
#include "support/containerserver.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

using namespace corvel;


namespace {

// The secret already on disk and the one passed in as a setting. Both are valid, 32 hex digits,
// and they differ, so a test can tell which of them a script chose.
const QString kSaved = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kGiven = QStringLiteral("fedcba9876543210fedcba9876543210");
const QString kExtraA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
// In capitals, so the rows that use it also show that a secret keeps its case.
const QString kExtraB = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
// The address seen from outside and, below, the container's own. They have to differ, because a
// start script adds its NAT option only when they do.
const QString kEchoAddress = QStringLiteral("198.51.100.7");
const QString kInternalAddress = QStringLiteral("172.17.0.5");
// Stands for a newly made secret: exactly 32 digits, lower case only.
const QString kHexSecret = QStringLiteral("^[0-9a-f]{32}$");
// The containers whose configure script keeps its secret in /data/secret; the tests of the secret
// run once for each.
const QList<DockerContainer> kProxies = {DockerContainer::MtProxy, DockerContainer::Telemt, DockerContainer::TProxy};

// Gives the middle of a variable's name, as in "$MTPROXY_SECRET". Anything that is not MtProxy or
// Telemt becomes TPROXY, so only the containers of kProxies may be passed.
QString prefixOf(DockerContainer container)
{
    switch (container) {
    case DockerContainer::MtProxy: return QStringLiteral("MTPROXY");
    case DockerContainer::Telemt: return QStringLiteral("TELEMT");
    default: return QStringLiteral("TPROXY");
    }
}

QString name(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

// The fields every row of a kind needs; TProxy refuses to run without a
// host name and an e-mail address.
QJsonObject baseFields(DockerContainer container)
{
    if (container == DockerContainer::TProxy)
        return {{"tproxy_hostname", "proxy.example.com"}, {"tproxy_acme_email", "admin@example.com"}};
    return {};
}

// Changes a variable that is already in the list. The name includes the dollar sign, and a name
// that is not there leaves the list as it was.
void setVar(ScriptVariables &vars, const QString &name, const QString &value)
{
    for (auto &pair : vars)
        if (pair.first == name)
            pair.second = value;
}

// An empty result can mean an empty variable as well as one that is not in the list.
QString varOf(const ScriptVariables &vars, const QString &name)
{
    for (const auto &[key, value] : vars)
        if (key == name)
            return value;
    return {};
}

// Blank lines are dropped, so the tests that compare output through this say nothing about them.
QStringList lines(const QString &text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

// Splits at the first equals sign only: "a=b=c" gives the key "a" and the value "b=c". A key that
// occurs twice keeps its last value.
QMap<QString, QString> keyValues(const QByteArray &text)
{
    QMap<QString, QString> map;
    for (const QString &line : lines(QString::fromUtf8(text)))
        map.insert(line.section('=', 0, 0), line.section('=', 1));
    return map;
}

// Two lower-case digits for each UTF-8 byte: "cdn" becomes "63646e".
QString hexOf(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

struct ProgramRun
{
    // Stays at -1 when the program did not start, crashed or ran past the time limit, which no
    // normal exit code can be mistaken for.
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end with both output channels merged. The output is read even after a
// timeout, so a failure message can show how far the program came.
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &folder = {},
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // The program sees the end of its input at once and cannot hang waiting for some.
    process.closeWriteChannel();
    ProgramRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

// The TOML file as Python's own reader sees it.
QJsonObject tomlDocument(const QString &path, QString *error)
{
    // Debian's own Python, whatever else PATH offers.
    QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable("python3");
    // Python parses the TOML and prints it as JSON, which Qt can read. A syntax error gives a
    // non-zero exit code and a traceback; that text goes to the error, and the returned object is
    // empty.
    const ProgramRun run = runProgram(
        python, {"-c", "import json,sys,tomllib; print(json.dumps(tomllib.load(open(sys.argv[1],'rb'))))", path});
    if (run.exitCode != 0)
        *error = QString::fromUtf8(run.output);
    return QJsonDocument::fromJson(run.output).object();
}

// What caddy says of a Caddyfile: empty when both adapting and validating
// accept it.
QString caddyComplaints(const QString &caddyfile)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Caddy keeps its data and configuration under these folders. Pointing them at a temporary one
    // keeps the check away from the user's own files.
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        environment.insert(variable, home.path());
    // The adapt command translates the file to JSON, while validate also loads the result and sets
    // up its modules, so it finds mistakes that translation lets through.
    for (const char *command : {"adapt", "validate"}) {
        const ProgramRun run = runProgram(
            "caddy", {command, "--config", caddyfile, "--adapter", "caddyfile"}, home.path(), environment);
        if (run.exitCode != 0)
            return QString("caddy %1: %2").arg(command, QString::fromUtf8(run.output));
    }
    return {};
}

// The RUN steps of a Dockerfile, each one shell command.
QStringList buildSteps(const QString &dockerfile)
{
    QStringList steps;
    QString pending;
    bool inStep = false;
    for (const QString &line : dockerfile.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!inStep) {
            if (!trimmed.startsWith("RUN "))
                continue;
            inStep = true;
            pending = trimmed.mid(4);
        } else if (!trimmed.startsWith('#')) {
            // The line break and the backslash before it are kept, and the shell that runs the
            // step joins the lines.
            pending += '\n' + line;
        }
        if (!trimmed.endsWith('\\')) {
            steps.append(pending);
            inStep = false;
        }
    }
    return steps;
}

// Creates missing parent folders and replaces an existing file. A short write counts as a failure.
// With no permissions given, the mode is left as the system set it, so an empty mode cannot be
// asked for.
bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

QFileDevice::Permissions ownerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// The permission bits as the file system holds them.
int modeOf(const QString &path)
{
    // The mask drops the file type and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky. A path that cannot be read gives -1, which equals no expected mode.
    struct stat status {};
    return ::stat(path.toLocal8Bit().constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// In octal 0705: the owner and others may run the file, the group gets no rights.
const QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The output collects the steps up to and including the first that fails. The flag starts as true,
// so a Dockerfile without any RUN step counts as built.
struct ImageBuild
{
    QString output;
    bool succeeded = true;
};

} // namespace

// The service containers' images and scripts, run as the install flow runs
// them: image steps as root in an image folder, configure and start scripts
// over SSH inside lab containers (dash as sh, Debian's openssl), with
// stand-ins for the network and for the proxies themselves.
class TestServiceContainers : public QObject
{
    Q_OBJECT

    ContainerServer m_server;
    // Set when the server cannot start or a tool is missing. init() then reports it for each test,
    // so none runs against half a fixture.
    QString m_serverError;
    // One connection for the runs of a test function, as the install flow
    // keeps one; a run that fails gets a fresh one.
    std::unique_ptr<SshSession> m_session;

    // The error tells whether the run itself came about. With runInside() a script that ends with
    // a non-zero status still gives NoError, so the tests judge by output and files.
    struct ScriptRun
    {
        ErrorCode error = ErrorCode::NoError;
        QString output;
    };

    // Turns a path as the scripts see it into the path of the same file on the test's machine. An
    // empty path gives the container's root folder.
    QString inside(DockerContainer container, const QString &path) const
    {
        return m_server.containerPath(container, path);
    }

    QByteArray readInside(DockerContainer container, const QString &path) const
    {
        return m_server.readContainerFile(container, path);
    }

    // A fresh container of the kind with the stand-ins, an empty /data and
    // the messenger's and the IP-echo services' answers.
    bool prepare(DockerContainer container)
    {
        // The old folder goes first, because a secret or a call log left by an earlier row would
        // change what the scripts do and what the tests count.
        QDir(inside(container, QString())).removeRecursively();
        m_server.createContainer(container);
        for (const char *folder : {"/data", "/fixtures", "/opt/corvel"})
            QDir().mkpath(inside(container, folder));
        const QList<QPair<QString, QString>> programs = {
            {"curl", containerfixtures::curl()},       {"hostname", containerfixtures::hostname()},
            {"sleep", containerfixtures::sleep()},     {"tail", containerfixtures::tail()},
            {"mv", containerfixtures::mv()},           {"mtproto-proxy", containerfixtures::child()},
            {"tproxy-server", containerfixtures::child()}, {"caddy", containerfixtures::child()},
        };
        // Runs in the image sandbox find the stand-ins in /standins; runs over
        // SSH in the host's stand-in folder, which the session's PATH names
        // first, inside the container.
        const QStringList programFolders = {inside(container, "/standins"),
                                            inside(container, m_server.sshd().path("bin"))};
        for (const QString &folder : programFolders)
            for (const auto &[program, text] : programs)
                if (!writeFile(folder + "/" + program, text.toUtf8(), kExecutable))
                    return false;
        // The programs the start scripts name by path, in the layer the
        // sandbox lays over the host's /usr.
        for (const char *path : {"/.usr-upper/local/bin/telemt", "/.usr-upper/bin/3proxy"})
            if (!writeFile(inside(container, path), containerfixtures::child().toUtf8(), kExecutable))
                return false;
        return writeFile(inside(container, "/fixtures/proxy-secret"), "proxy secret bytes")
            && writeFile(inside(container, "/fixtures/proxy-multi.conf"), "proxy_for 1 192.0.2.1:8888;\n")
            && writeFile(inside(container, "/fixtures/echo"), kEchoAddress.toUtf8() + "\n")
            && writeFile(inside(container, "/fixtures/hostname-i"), kInternalAddress.toUtf8() + " \n");
    }

    // Fails if the path already exists, since mkfifo() does not replace anything. The pipes let a
    // test wait for a moment inside a running script.
    bool makePipe(DockerContainer container, const QString &path)
    {
        return ::mkfifo(inside(container, path).toLocal8Bit().constData(), 0666) == 0;
    }

    ScriptVariables variables(DockerContainer container, const QJsonObject &fields) const
    {
        // The settings are stored under the default protocol's name, which is where the generator
        // looks for them.
        const QString protocol = ProtocolProps::protoToString(ContainerProps::defaultProtocol(container));
        const QJsonObject config{{"container", name(container)}, {protocol, fields}};
        ErrorCode error = ErrorCode::NoError;
        ScriptVariables vars = genBaseVars(m_server.credentials(), container, {}, {}, &error);
        vars += genProtocolVarsForContainer(container, ContainerConfig::fromJson(config), &error);
        // Settings that break their grammar are a mistake in the row and not a result, so the run
        // ends instead of failing a comparison later on.
        if (error != ErrorCode::NoError)
            qFatal("a row's settings break their grammar");
        return vars;
    }

    // Runs a container script in the container's folder as the container's
    // shell would, in the image sandbox: quick, and what the scripts do is
    // the same as over SSH.
    ScriptRun runInside(DockerContainer container, ContainerScriptKind kind, const ScriptVariables &vars)
    {
        ScriptRun run;
        // The filled script is written into the container's folder first, because the sandbox is
        // given a command line and not the script's text.
        if (!writeFile(inside(container, "/opt/corvel/kyrun.sh"),
                       SshSession::replaceVars(scriptData(kind, container), vars).toUtf8())) {
            run.error = ErrorCode::InternalError;
            return run;
        }
        const ProgramRun program = runProgram("sh", {sourceFilePath("tests/client/remotehost/scripts/support/run-in-image.sh"),
                                                     inside(container, QString()),
                                                     containerScriptShell(container) + " /opt/corvel/kyrun.sh"});
        run.output = QString::fromUtf8(program.output);
        // Only a run that never finished properly counts as an error here. The script's own exit
        // status is not passed on.
        if (program.exitCode < 0)
            run.error = ErrorCode::InternalError;
        return run;
    }

    // The install flow's own path: uploaded and run over SSH by the docker
    // stand-in inside the container.
    ScriptRun runOverSsh(DockerContainer container, ContainerScriptKind kind, const ScriptVariables &vars)
    {
        ScriptRun run;
        // The container has to be handed over before the run; when that fails, no connection is
        // attempted.
        if (!m_server.handOver(container)) {
            run.error = ErrorCode::InternalError;
            return run;
        }
        const SshSession::OutputCallback collect = [&run](const QString &chunk, libssh::Client &) {
            run.output += chunk;
            return ErrorCode::NoError;
        };
        run.error = m_session->runContainerScript(m_server.credentials(), container,
                                                  SshSession::replaceVars(scriptData(kind, container), vars), collect,
                                                  collect);
        // A failed run may have lost its connection. The new session lets the next run of the same
        // test connect afresh, which the dropped-connection test relies on.
        if (run.error != ErrorCode::NoError)
            m_session = std::make_unique<SshSession>();
        return run;
    }

    QStringList calls(DockerContainer container) const
    {
        return lines(QString::fromUtf8(readInside(container, "/tmp/calls.log")));
    }

    // Runs a Dockerfile's steps in order in a fresh image folder, with
    // stand-ins for the package manager, the machine name and the release
    // downloads (files of `release`), as the first failing step stops a build.
    ImageBuild buildImage(DockerContainer container, const QString &root, const QString &machine,
                          const QString &release)
    {
        // The package manager succeeds without doing anything, and uname reports the row's
        // machine. The curl script takes its last argument as the address, logs it and copies the
        // file of the same base name from /release: ".../download/a.tar.gz" is served from
        // /release/a.tar.gz. For a file that is not there, cp fails as a download would.
        const QMap<QString, QString> standIns = {
            {"apt-get", "#!/bin/sh\nexit 0\n"},
            {"uname", QString("#!/bin/sh\n[ \"$1\" = -m ] && echo %1 || echo Linux\n").arg(machine)},
            {"curl", "#!/bin/sh\nfor a; do url=\"$a\"; done\necho \"$url\" >>/downloads.log\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                     "cp \"/release/${url##*/}\" \"$out\"\n"},
        };
        for (auto it = standIns.cbegin(); it != standIns.cend(); ++it)
            writeFile(root + "/standins/" + it.key(), it.value().toUtf8(), kExecutable);
        QDir().mkpath(root + "/release");
        // A release folder that does not exist lists no files, so images that download nothing can
        // be built without one.
        for (const QString &file : QDir(release).entryList(QDir::Files))
            QFile::copy(release + "/" + file, root + "/release/" + file);

        ImageBuild build;
        // The Dockerfile is used as stored, without filling in variables.
        for (const QString &step : buildSteps(scriptData(ContainerScriptKind::Dockerfile, container))) {
            const ProgramRun run = runProgram(
                "sh", {sourceFilePath("tests/client/remotehost/scripts/support/run-in-image.sh"), root, step});
            build.output += QString::fromUtf8(run.output);
            // Later steps may depend on what this one should have left behind, so the loop stops
            // here, as a real build would.
            if (run.exitCode != 0) {
                build.succeeded = false;
                break;
            }
        }
        return build;
    }

private slots:
    void initTestCase()
    {
        // Every run's SSH chatter would bury a failure's own lines in a
        // whole-suite log.
        QLoggingCategory::setFilterRules(QStringLiteral("ky.servers.*.debug=false"));
        m_serverError = m_server.start();
        if (!m_serverError.isEmpty())
            return;
        // Some of these are installed in /usr/sbin, which an ordinary user's PATH may lack, so
        // that folder is searched as well. If several are missing, the last one is named.
        for (const char *tool : {"python3", "caddy", "unbound-checkconf", "tor", "openssl"})
            if (QStandardPaths::findExecutable(tool).isEmpty() && QStandardPaths::findExecutable(tool, {"/usr/sbin"}).isEmpty())
                m_serverError = QString("%1 is not installed").arg(tool);
    }

    void init()
    {
        if (!m_serverError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_serverError);
        // Each row starts with its own session, so a connection broken in one cannot affect the
        // next.
        m_session = std::make_unique<SshSession>();
    }

    // The rows fix the order of choice: the regenerate flag beats a given secret, a given secret
    // beats the saved one, and a saved one is used only if it is well formed. Otherwise a new one
    // is made.
    void secretChoice_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("regenerate");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("expected"); // empty: a new one
        for (const DockerContainer container : kProxies) {
            const QByteArray kind = name(container).toLatin1();
            // Names the row and fills its first column, leaving four values for the caller. The
            // return type is spelled out because QTestData cannot be copied and plain deduction
            // would drop the reference.
            auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", kind.constData(), what) << container; };
            row("regenerate flag") << "1" << kGiven << kSaved.toLatin1() << QString();
            row("given secret") << "0" << kGiven << kSaved.toLatin1() << kGiven;
            // The saved file ends in a line break here, as the scripts write it, and the break
            // must not count as part of the secret.
            row("saved secret") << "0" << QString() << (kSaved + "\n").toLatin1() << kSaved;
            row("none") << "0" << QString() << QByteArray() << QString();
            row("saved secret of 31 digits") << "0" << QString() << kSaved.left(31).toLatin1() << QString();
            // The "g" replaces the first digit, so the length is still 32 and only a check of the
            // characters can refuse the secret.
            row("saved secret with a non-hex character") << "0" << QString()
                                                         << ("g" + kSaved.mid(1)).toLatin1() << QString();
        }
    }

    void secretChoice()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, regenerate);
        QFETCH(QString, given);
        QFETCH(QByteArray, saved);
        QFETCH(QString, expected);
        QVERIFY(prepare(container));
        // Empty means that there is no file at all, not an empty file.
        if (!saved.isEmpty())
            QVERIFY(writeFile(inside(container, "/data/secret"), saved));
        ScriptVariables vars = variables(container, baseFields(container));
        setVar(vars, "$" + prefixOf(container) + "_REGENERATE_SECRET", regenerate);
        setVar(vars, "$" + prefixOf(container) + "_SECRET", given);

        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer, vars);
        QCOMPARE(run.error, ErrorCode::NoError);
        const QString secret = QString::fromLatin1(readInside(container, "/data/secret")).trimmed();
        if (expected.isEmpty()) {
            QVERIFY2(QRegularExpression(kHexSecret).match(secret).hasMatch(), qPrintable(secret));
            // A script that reused either known secret would still match the pattern above, so a
            // new one also has to differ from both.
            QVERIFY(secret != kSaved && secret != kGiven);
        } else {
            QCOMPARE(secret, expected);
        }
        // The file has to hold the secret and a single line break, nothing else, and be readable
        // by its owner alone.
        QCOMPARE(readInside(container, "/data/secret"), (secret + "\n").toLatin1());
        QCOMPARE(modeOf(inside(container, "/data/secret")), 0600);
        QVERIFY2(lines(run.output).contains("[*] Secret: " + secret), qPrintable(run.output));
    }

    void savedSecretSurvivesReconfiguration_data()
    {
        QTest::addColumn<DockerContainer>("container");
        for (const DockerContainer container : kProxies)
            QTest::newRow(qPrintable(name(container))) << container;
    }

    void savedSecretSurvivesReconfiguration()
    {
        QFETCH(DockerContainer, container);
        QVERIFY(prepare(container));
        ScriptVariables vars = variables(container, baseFields(container));
        // With no secret among the settings the flag is generated as 1, so the first run makes a
        // secret. It has to be cleared for the second run, which would otherwise replace that
        // secret.
        QCOMPARE(varOf(vars, "$" + prefixOf(container) + "_REGENERATE_SECRET"), "1");
        QCOMPARE(runInside(container, ContainerScriptKind::ConfigureContainer, vars).error, ErrorCode::NoError);
        const QByteArray first = readInside(container, "/data/secret");
        setVar(vars, "$" + prefixOf(container) + "_REGENERATE_SECRET", "0");
        QCOMPARE(runInside(container, ContainerScriptKind::ConfigureContainer, vars).error, ErrorCode::NoError);
        QCOMPARE(readInside(container, "/data/secret"), first);
    }

    void droppedConnectionKeepsTheSavedSecret_data()
    {
        savedSecretSurvivesReconfiguration_data();
    }

    // The connection goes while the configure script puts a new secret in
    // place; the run reports the SSH error and the next run finds the saved
    // secret whole.
    void droppedConnectionKeepsTheSavedSecret()
    {
        QFETCH(DockerContainer, container);
        QVERIFY(prepare(container));
        QVERIFY(writeFile(inside(container, "/data/secret"), (kSaved + "\n").toLatin1()));
        // Through the first pipe the test learns which process to act on. The second is released
        // if that never happens, so that the script does not stay blocked.
        QVERIFY(makePipe(container, "/tmp/hold") && makePipe(container, "/tmp/never"));
        ScriptVariables vars = variables(container, baseFields(container));
        setVar(vars, "$" + prefixOf(container) + "_REGENERATE_SECRET", "0");

        // The cut runs on another thread because runOverSsh() blocks this one until the connection
        // is gone.
        auto cut = std::async(std::launch::async, [this, container] {
            const QStringList pids = containerfixtures::readPipeLines(inside(container, "/tmp/hold"), 1, 60000);
            if (pids.isEmpty()) {
                // No process reported within a minute. Releasing the pipe lets the run end, and
                // the false result fails the test instead of leaving it hanging.
                containerfixtures::releasePipe(inside(container, "/tmp/never"));
                return false;
            }
            return runProgram("sh", {"/tmp/ky-lab/bin/cut-connection.sh", "drop", pids.first()}).exitCode == 0;
        });
        const ScriptRun dropped = runOverSsh(container, ContainerScriptKind::ConfigureContainer, vars);
        // Waits for the helper thread before anything is compared, so it no longer works in the
        // container when the second run begins.
        QVERIFY(cut.get());
        QVERIFY2(dropped.error != ErrorCode::NoError, qPrintable(dropped.output));
        // The saved secret must still be complete, although the script was interrupted while
        // replacing the file.
        QCOMPARE(readInside(container, "/data/secret"), (kSaved + "\n").toLatin1());

        // A writer to a pipe blocks until someone reads it, and the second run has no reader. With
        // the pipe gone it can go through.
        QFile::remove(inside(container, "/tmp/hold"));
        // Runs over the session that runOverSsh() created after the failure.
        const ScriptRun again = runOverSsh(container, ContainerScriptKind::ConfigureContainer, vars);
        QCOMPARE(again.error, ErrorCode::NoError);
        QVERIFY(lines(again.output).contains("[*] Secret: " + kSaved));
        QCOMPARE(readInside(container, "/data/secret"), (kSaved + "\n").toLatin1());
    }

    void mtProxyConfigure_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("withDomain");
        QTest::addColumn<QString>("linkHost");
        QTest::addColumn<QString>("linkSecretKind"); // "dd" or "ee"
        QTest::newRow("standard") << QJsonObject{{"mtproxy_secret", kGiven}} << true << kEchoAddress << "dd";
        // Fake TLS needs a domain to imitate. Without one the link falls back to the "dd" form,
        // though the mode is still recorded as given.
        QTest::newRow("faketls without a TLS domain")
            << QJsonObject{{"mtproxy_secret", kGiven}, {"mtproxy_transport_mode", "faketls"}} << false << kEchoAddress
            << "dd";
        QTest::newRow("faketls with a TLS domain")
            << QJsonObject{{"mtproxy_secret", kGiven}, {"mtproxy_transport_mode", "faketls"},
                           {"mtproxy_tls_domain", "cdn.example.org"}}
            << true << kEchoAddress << "ee";
        // The empty entry among the additional secrets and the explicit public host belong to this
        // row alone; the host takes the place of the detected address in the links.
        QTest::newRow("public host and every setting")
            << QJsonObject{{"mtproxy_secret", kGiven},
                           {"port", "8443"},
                           {"mtproxy_public_host", "proxy.example.net"},
                           {"mtproxy_tag", kExtraA},
                           {"mtproxy_additional_secrets", QJsonArray{kExtraA, "", kExtraB}},
                           {"mtproxy_workers_mode", "manual"},
                           {"mtproxy_workers", "6"},
                           {"mtproxy_nat_enabled", true},
                           {"mtproxy_nat_internal_ip", "10.0.0.2"},
                           {"mtproxy_nat_external_ip", "203.0.113.9"}}
            << true << "proxy.example.net" << "dd";
    }

    void mtProxyConfigure()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, withDomain);
        QFETCH(QString, linkHost);
        QFETCH(QString, linkSecretKind);
        const DockerContainer container = DockerContainer::MtProxy;
        QVERIFY(prepare(container));
        ScriptVariables vars = variables(container, fields);
        // Cleared after the variables are made, so the script sees an empty domain whatever
        // default the generator put there.
        if (!withDomain)
            setVar(vars, "$MTPROXY_TLS_DOMAIN", QString());
        const QString domain = varOf(vars, "$MTPROXY_TLS_DOMAIN");
        const QString port = varOf(vars, "$MTPROXY_PORT");

        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer, vars);
        QCOMPARE(run.error, ErrorCode::NoError);
        // The link secret is "ee", the secret and the domain in hex. For "cdn.example.org", 15
        // characters, that is 2 + 32 + 30 = 64 characters. In the other mode the FakeTLS line is
        // still printed, with nothing after it.
        const QString fakeTls = linkSecretKind == "ee" ? "ee" + kGiven + hexOf(domain) : QString();
        const QString query = QString("server=%1&port=%2&secret=%3")
                                  .arg(linkHost, port, linkSecretKind == "ee" ? fakeTls : "dd" + kGiven);
        const QString webHost = QString::fromLatin1(MessengerHosts::kWebLinkHost);
        // The output is compared as a whole, so an additional line or a changed order fails the
        // test too.
        QCOMPARE(lines(run.output), QStringList({"[*] MTProxy configuration", "[*] Secret: " + kGiven,
                                                 "[*] FakeTLS: " + fakeTls, "[*] tg:// link: tg://proxy?" + query,
                                                 "[*] " + webHost + " link: https://" + webHost + "/proxy?" + query}));
        // The install flow's patterns find the secret and both links.
        QCOMPARE(QRegularExpression("\\[\\*\\]\\s+Secret:\\s+([0-9a-fA-F]{32})").match(run.output).captured(1), kGiven);
        QCOMPARE(QRegularExpression("\\[\\*\\]\\s+tg://\\s+link:\\s+(tg://proxy\\?[^\\s]+)").match(run.output).captured(1),
                 "tg://proxy?" + query);

        const QMap<QString, QString> meta = keyValues(readInside(container, "/data/mtproxy-meta"));
        // The expected values come from the variables themselves, so this checks that the script
        // stores them unchanged, the defaults of settings a row leaves out included.
        const QMap<QString, QString> expected = {
            {"mode", varOf(vars, "$MTPROXY_TRANSPORT_MODE")},   {"domain", domain},
            {"tag", varOf(vars, "$MTPROXY_TAG")},               {"additional", varOf(vars, "$MTPROXY_ADDITIONAL_SECRETS")},
            {"workers_mode", varOf(vars, "$MTPROXY_WORKERS_MODE")}, {"workers", varOf(vars, "$MTPROXY_WORKERS")},
            {"nat_enabled", varOf(vars, "$MTPROXY_NAT_ENABLED")}, {"nat_internal", varOf(vars, "$MTPROXY_NAT_INTERNAL_IP")},
            {"nat_external", varOf(vars, "$MTPROXY_NAT_EXTERNAL_IP")}, {"public_host", varOf(vars, "$MTPROXY_PUBLIC_HOST")},
        };
        QCOMPARE(meta, expected);
        QCOMPARE(readInside(container, "/data/proxy-secret"), QByteArray("proxy secret bytes"));
        // The download goes to a name ending in .new, so curl does not write over the
        // configuration file in use.
        QVERIFY(calls(container).contains("curl -fsS --max-time 15 -o /data/proxy-multi.conf.new https://"
                                          + QString::fromLatin1(MessengerHosts::kCoreHost)
                                          + QString::fromLatin1(MessengerHosts::kProxyConfigPath)));
    }

    void mtProxyStart_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("hostAddress");  // what hostname -i prints; empty: nothing
        QTest::addColumn<QString>("echoAddress");  // what the IP-echo services answer; empty: no answer
        QTest::addColumn<QStringList>("options");  // after the fixed ones, before the configuration file
        QTest::addColumn<QString>("workers");
        QTest::addColumn<QStringList>("additional");
        const QJsonObject standard{{"mtproxy_secret", kSaved}};
        // Adds settings to the standard ones; a key that is already there is replaced.
        auto with = [&](const QJsonObject &more) {
            QJsonObject fields = standard;
            for (auto it = more.begin(); it != more.end(); ++it)
                fields.insert(it.key(), it.value());
            return fields;
        };
        // The host's own address and the one seen from outside differ, so the proxy is told both,
        // internal first.
        QTest::newRow("detected NAT") << standard << kInternalAddress << kEchoAddress
                                      << QStringList{"--nat-info", kInternalAddress + ":" + kEchoAddress} << "2"
                                      << QStringList();
        // Both addresses are the same, so there is no translation to announce and the option is
        // left out.
        QTest::newRow("public address on the host") << standard << kEchoAddress << kEchoAddress << QStringList() << "2"
                                                    << QStringList();
        // Without an outside address there is nothing to pair the internal one with, and the proxy
        // starts without the option.
        QTest::newRow("no IP-echo answer") << standard << kInternalAddress << QString() << QStringList() << "2"
                                           << QStringList();
        // The addresses given in the settings win, although both could be detected here and are
        // different.
        QTest::newRow("given NAT") << with({{"mtproxy_nat_enabled", true},
                                             {"mtproxy_nat_internal_ip", "10.0.0.2"},
                                             {"mtproxy_nat_external_ip", "203.0.113.9"}})
                                   << kInternalAddress << kEchoAddress
                                   << QStringList{"--nat-info", "10.0.0.2:203.0.113.9"} << "2" << QStringList();
        QTest::newRow("tag") << with({{"mtproxy_tag", kExtraB}}) << QString() << QString()
                             << QStringList{"-P", kExtraB} << "2" << QStringList();
        // With fake TLS the worker count is 0, while the other rows in automatic mode expect 2.
        QTest::newRow("faketls with a domain")
            << with({{"mtproxy_transport_mode", "faketls"}, {"mtproxy_tls_domain", "cdn.example.org"}}) << QString()
            << QString() << QStringList{"--domain", "cdn.example.org"} << "0" << QStringList();
        // A domain alone does not turn fake TLS on: the mode decides, and the worker count stays
        // at 2.
        QTest::newRow("standard leaves the domain out") << with({{"mtproxy_tls_domain", "cdn.example.org"}})
                                                        << QString() << QString() << QStringList() << "2"
                                                        << QStringList();
        QTest::newRow("manual workers") << with({{"mtproxy_workers_mode", "manual"}, {"mtproxy_workers", "6"}})
                                        << QString() << QString() << QStringList() << "6" << QStringList();
        // Each additional secret becomes an -S of its own, in the order given and after the main
        // secret.
        QTest::newRow("additional secrets")
            << with({{"mtproxy_additional_secrets", QJsonArray{kExtraA, kExtraB}}}) << QString() << QString()
            << QStringList() << "2" << QStringList{"-S", kExtraA, "-S", kExtraB};
    }

    void mtProxyStart()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, hostAddress);
        QFETCH(QString, echoAddress);
        QFETCH(QStringList, options);
        QFETCH(QString, workers);
        QFETCH(QStringList, additional);
        const DockerContainer container = DockerContainer::MtProxy;
        QVERIFY(prepare(container));
        QVERIFY(writeFile(inside(container, "/data/secret"), (kSaved + "\n").toLatin1()));
        if (hostAddress.isEmpty())
            QFile::remove(inside(container, "/fixtures/hostname-i"));
        else
            QVERIFY(writeFile(inside(container, "/fixtures/hostname-i"), hostAddress.toUtf8() + "\n"));
        if (echoAddress.isEmpty())
            QFile::remove(inside(container, "/fixtures/echo"));
        else
            QVERIFY(writeFile(inside(container, "/fixtures/echo"), echoAddress.toUtf8() + "\n"));

        const ScriptRun run = runInside(container, ContainerScriptKind::ContainerStartup,
                                        variables(container, fields));
        QCOMPARE(run.error, ErrorCode::NoError);
        // The call is compared as one line, so the order of the options counts. A row adds its
        // parts in two places: more secrets right after the first, and its other options just
        // before the configuration file.
        const QStringList expected = QStringList{"mtproto-proxy", "-u", "root", "-p", "2398", "-H", "443", "-S", kSaved}
            + additional
            + QStringList{"--aes-pwd", "/data/proxy-secret", "-M", workers, "-C", "60000", "--allow-skip-dh"} + options
            + QStringList{"/data/proxy-multi.conf"};
        // Calls of curl and hostname are logged as well and dropped here. The list that remains
        // must have one entry, so a second start of the proxy would fail.
        QStringList started;
        for (const QString &call : calls(container))
            if (call.startsWith("mtproto-proxy "))
                started.append(call);
        QCOMPARE(started, QStringList{expected.join(' ')});
    }

    // The run scripts ask Docker to restart these containers always, so a start script that ended
    // when its file is missing would be started again and again. It has to name the file, start no
    // proxy and idle.
    void startScriptsWithoutTheirFilesIdle_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("MTProxy") << DockerContainer::MtProxy
                                 << "ERROR: /data/secret not found — run configure_container first";
        QTest::newRow("Telemt") << DockerContainer::Telemt
                                << "ERROR: /data/config.toml not found — run configure_container first";
        QTest::newRow("TProxy") << DockerContainer::TProxy
                                << "ERROR: /data/secret not found — run configure_container first";
    }

    void startScriptsWithoutTheirFilesIdle()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, errorLine);
        QVERIFY(prepare(container));
        const ScriptRun run = runInside(container, ContainerScriptKind::ContainerStartup,
                                        variables(container, baseFields(container)));
        QCOMPARE(run.error, ErrorCode::NoError);
        QCOMPARE(lines(run.output), QStringList{errorLine});
        QCOMPARE(calls(container), QStringList{"idle"});
    }

    void telemtConfiguration_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QJsonObject>("expected");
        // The longest host name: 63 + 63 + 63 + 61 characters and three dots make 253.
        const QString longHost = QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "."
            + QString(61, 'd');
        const QString longNat = QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255");

        // The document tomllib should read for the given settings.
        auto document = [](const QJsonObject &general, const QJsonObject &modes, const QJsonObject &links,
                           const QJsonObject &censorship, const QJsonObject &users, int port) {
            QJsonObject generalAll{{"use_middle_proxy", true}, {"log_level", "normal"}};
            for (auto it = general.begin(); it != general.end(); ++it)
                generalAll.insert(it.key(), it.value());
            QJsonObject modesAll{{"classic", false}, {"secure", true}, {"tls", false}};
            for (auto it = modes.begin(); it != modes.end(); ++it)
                modesAll.insert(it.key(), it.value());
            generalAll.insert("modes", modesAll);
            // The port in the links is the port the server listens on, so one argument sets both.
            QJsonObject linksAll{{"show", "*"}, {"public_port", port}};
            for (auto it = links.begin(); it != links.end(); ++it)
                linksAll.insert(it.key(), it.value());
            generalAll.insert("links", linksAll);
            QJsonObject censorshipAll{{"tls_domain", "microsoft.com"}, {"mask", true}, {"tls_emulation", false},
                                      {"tls_front_dir", "/data/tlsfront"}};
            for (auto it = censorship.begin(); it != censorship.end(); ++it)
                censorshipAll.insert(it.key(), it.value());
            const QJsonObject server{
                {"port", port},
                {"api", QJsonObject{{"enabled", true}, {"listen", "0.0.0.0:9091"}, {"whitelist", QJsonArray{"127.0.0.0/8"}}}},
                {"listeners", QJsonArray{QJsonObject{{"ip", "0.0.0.0"}}}}};
            return QJsonObject{{"general", generalAll},
                               {"server", server},
                               {"censorship", censorshipAll},
                               {"access", QJsonObject{{"users", users}}}};
        };

        QTest::newRow("defaults") << QJsonObject{{"telemt_secret", kGiven}}
                                  << document({}, {}, {}, {}, {{"corvel", kGiven}}, 443);
        // Turns each switch away from its default. Fake TLS swaps two modes, "secure" off and
        // "tls" on, while "classic" stays off.
        QTest::newRow("faketls with every setting")
            << QJsonObject{{"telemt_secret", kGiven},
                           {"port", "8443"},
                           {"telemt_transport_mode", "faketls"},
                           {"telemt_tag", kExtraA},
                           {"telemt_tls_domain", "cdn.example.org"},
                           {"telemt_public_host", "proxy.example.net"},
                           {"telemt_user_name", "alice"},
                           {"telemt_use_middle_proxy", false},
                           {"telemt_mask_enabled", false},
                           {"telemt_tls_emulation", true},
                           {"telemt_nat_enabled", true},
                           {"telemt_nat_external_ip", "203.0.113.9"}}
            << document({{"use_middle_proxy", false}, {"ad_tag", kExtraA}, {"middle_proxy_nat_ip", "203.0.113.9"}},
                        {{"secure", false}, {"tls", true}}, {{"public_host", "proxy.example.net"}},
                        {{"tls_domain", "cdn.example.org"}, {"mask", false}, {"tls_emulation", true}},
                        {{"alice", kGiven}}, 8443);
        // Three entries are not 32 digits long: "abc" has 3, the third has 33 and one is empty.
        // They use up no number, so the two valid ones become extra_1 and extra_2.
        QTest::newRow("additional secrets, invalid ones skipped")
            << QJsonObject{{"telemt_secret", kGiven},
                           {"telemt_additional_secrets", QJsonArray{"abc", kExtraA, kExtraB + "c", "", kExtraB}}}
            << document({}, {}, {}, {}, {{"corvel", kGiven}, {"extra_1", kExtraA}, {"extra_2", kExtraB}}, 443);
        // The address key has to be absent and not empty, since the documents are compared key by
        // key. The next row expects the same when an address is given but NAT is off.
        QTest::newRow("NAT on without an address")
            << QJsonObject{{"telemt_secret", kGiven}, {"telemt_nat_enabled", true}}
            << document({}, {}, {}, {}, {{"corvel", kGiven}}, 443);
        QTest::newRow("NAT address while NAT is off")
            << QJsonObject{{"telemt_secret", kGiven}, {"telemt_nat_external_ip", "203.0.113.9"}}
            << document({}, {}, {}, {}, {{"corvel", kGiven}}, 443);
        // In TOML a bare key with a dot means a nested table, so "ops.team-1" has to be quoted to
        // remain a single user name.
        QTest::newRow("user name with a dot")
            << QJsonObject{{"telemt_secret", kGiven}, {"telemt_user_name", "ops.team-1"}}
            << document({}, {}, {}, {}, {{"ops.team-1", kGiven}}, 443);
        QTest::newRow("longest host names and an IPv6 NAT address")
            << QJsonObject{{"telemt_secret", kGiven},
                           {"port", "65535"},
                           {"telemt_tls_domain", longHost},
                           {"telemt_public_host", longHost},
                           {"telemt_nat_enabled", true},
                           {"telemt_nat_external_ip", longNat}}
            << document({{"middle_proxy_nat_ip", longNat}}, {}, {{"public_host", longHost}},
                        {{"tls_domain", longHost}}, {{"corvel", kGiven}}, 65535);
    }

    void telemtConfiguration()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QJsonObject, expected);
        const DockerContainer container = DockerContainer::Telemt;
        QVERIFY(prepare(container));
        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer, variables(container, fields));
        QCOMPARE(run.error, ErrorCode::NoError);
        // The two link lines stay empty after the colon; the script prints the labels without a
        // link.
        QCOMPARE(run.output.split('\n', Qt::SkipEmptyParts),
                 QStringList({"[*] Corvel Telemt: configure script start", "[*] Telemt configuration",
                              "[*] Secret: " + kGiven, "[*] tg:// link: ",
                              "[*] " + QString::fromLatin1(MessengerHosts::kWebLinkHost) + " link: "}));
        QVERIFY(QFileInfo(inside(container, "/data/tlsfront")).isDir());
        const QByteArray config = readInside(container, "/data/config.toml");
        QVERIFY(config.startsWith("### Corvel Telemt — generated\n"));
        QString error;
        // Comparing the parsed document ignores spacing and the order of keys, yet an additional,
        // missing or wrongly typed value still fails.
        const QJsonObject document = tomlDocument(inside(container, "/data/config.toml"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error + "\n" + QString::fromUtf8(config)));
        QCOMPARE(document, expected);
    }

    void telemtStart()
    {
        const DockerContainer container = DockerContainer::Telemt;
        QVERIFY(prepare(container));
        QVERIFY(writeFile(inside(container, "/data/config.toml"), "[general]\n"));
        const ScriptRun run = runInside(container, ContainerScriptKind::ContainerStartup,
                                        variables(container, baseFields(container)));
        QCOMPARE(run.error, ErrorCode::NoError);
        QCOMPARE(calls(container), QStringList{"telemt /data/config.toml"});
        // This test never ran the configure script, so the start script must have made the folder
        // itself.
        QVERIFY(QFileInfo(inside(container, "/data/tlsfront")).isDir());
    }

    void telemtImage_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("asset"); // empty: the build fails
        QTest::addColumn<bool>("checksumMatches");
        QTest::newRow("x86_64") << "x86_64" << "telemt-x86_64-linux-musl.tar.gz" << true;
        QTest::newRow("aarch64") << "aarch64" << "telemt-aarch64-linux-musl.tar.gz" << true;
        QTest::newRow("arm64") << "arm64" << "telemt-aarch64-linux-musl.tar.gz" << true;
        // Archives for both supported machines are on offer, so the failure has to come from the
        // script's own check of the machine name.
        QTest::newRow("another machine") << "riscv64" << QString() << true;
        QTest::newRow("checksum differs") << "x86_64" << QString() << false;
    }

    void telemtImage()
    {
        QFETCH(QString, machine);
        QFETCH(QString, asset);
        QFETCH(bool, checksumMatches);
        QTemporaryDir work(QDir::tempPath() + "/ky-telemt-image-XXXXXX");
        // A release holding the program in a folder of its own, for both machines.
        const QString program = "#!/bin/sh\necho telemt\n";
        QVERIFY(writeFile(work.filePath("content/telemt-release/telemt"), program.toUtf8()));
        for (const char *name : {"telemt-x86_64-linux-musl.tar.gz", "telemt-aarch64-linux-musl.tar.gz"}) {
            const QString archive = work.filePath(QString("release/") + name);
            QDir().mkpath(work.filePath("release"));
            // With -C the archive holds paths relative to the content folder, so the program lies
            // one folder deep inside it.
            QCOMPARE(runProgram("tar", {"-czf", archive, "-C", work.filePath("content"), "telemt-release"}).exitCode, 0);
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
            // Still 64 hex digits, the length of a SHA-256 digest, so the comparison has to fail
            // and not the reading of the file.
            if (!checksumMatches)
                digest = QByteArray(64, '0');
            // Digest, two blanks and the file name: the form sha256sum writes.
            QVERIFY(writeFile(archive + ".sha256", digest + "  " + name + "\n"));
        }

        const QString root = work.filePath("image");
        const ImageBuild build = buildImage(DockerContainer::Telemt, root, machine, work.filePath("release"));
        // The sandbox lays this folder over /usr, so in the image the program is
        // /usr/local/bin/telemt.
        const QString installed = root + "/.usr-upper/local/bin/telemt";
        if (asset.isEmpty()) {
            QVERIFY2(!build.succeeded, qPrintable(build.output));
            QVERIFY(!QFileInfo::exists(installed));
            // The message belongs to the unknown machine. With a wrong checksum the build fails
            // for another reason, and it is enough that nothing was installed.
            if (checksumMatches)
                QVERIFY2(build.output.contains("Unsupported architecture: " + machine), qPrintable(build.output));
            return;
        }
        QVERIFY2(build.succeeded, qPrintable(build.output));
        QFile downloads(root + "/downloads.log");
        QVERIFY(downloads.open(QIODevice::ReadOnly));
        const QString base = "https://github.com/telemt/telemt/releases/latest/download/";
        // Exactly two downloads, the archive and then its checksum. For "arm64" both carry the
        // aarch64 name.
        QCOMPARE(lines(QString::fromUtf8(downloads.readAll())), QStringList({base + asset, base + asset + ".sha256"}));
        QCOMPARE(modeOf(installed), 0755);
        QFile binary(installed);
        QVERIFY(binary.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(binary.readAll()), program);
        // The unpacked folder must not stay behind in the image.
        QVERIFY(!QFileInfo::exists(root + "/tmp/telemt-release"));
    }

    // The first flag tells whether the container starts through /opt/corvel/start.sh, the second
    // whether it keeps data in a volume at /data.
    void imagesLayTheirFolders_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("shellEntry");
        QTest::addColumn<bool>("dataVolume");
        QTest::newRow("dns") << DockerContainer::Dns << false << false;
        QTest::newRow("sftp") << DockerContainer::Sftp << false << false;
        QTest::newRow("socks5_proxy") << DockerContainer::Socks5Proxy << true << false;
        QTest::newRow("mtproxy") << DockerContainer::MtProxy << true << true;
        QTest::newRow("telemt") << DockerContainer::Telemt << true << true;
        QTest::newRow("tproxy") << DockerContainer::TProxy << true << true;
        QTest::newRow("website_tor") << DockerContainer::TorWebSite << false << false;
    }

    void imagesLayTheirFolders()
    {
        QFETCH(DockerContainer, container);
        QFETCH(bool, shellEntry);
        QFETCH(bool, dataVolume);
        QTemporaryDir work(QDir::tempPath() + "/ky-image-XXXXXX");
        const QString release = work.filePath("release");
        QDir().mkpath(release);
        // The Telemt image needs a release to install; any will do here.
        QVERIFY(writeFile(work.filePath("content/telemt"), "#!/bin/sh\n"));
        // The program lies at the top of this archive, whereas telemtImage() packs it in a folder,
        // so the install step has to find it in both places.
        QCOMPARE(runProgram("tar", {"-czf", release + "/telemt-x86_64-linux-musl.tar.gz", "-C", work.filePath("content"),
                                    "telemt"}).exitCode, 0);
        QFile archive(release + "/telemt-x86_64-linux-musl.tar.gz");
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // Only the digest, without a file name. telemtImage() writes both, so the step must cope
        // with either form of the checksum file.
        QVERIFY(writeFile(archive.fileName() + ".sha256",
                          QCryptographicHash::hash(archive.readAll(), QCryptographicHash::Sha256).toHex() + "\n"));

        const QString root = work.filePath("image");
        const QString dockerfile = scriptData(ContainerScriptKind::Dockerfile, container);
        const ImageBuild build = buildImage(container, root, "x86_64", release);
        QVERIFY2(build.succeeded, qPrintable(build.output));
        QVERIFY(QFileInfo(root + "/opt/corvel").isDir());
        // Compared with the flag in both directions: a /data folder or a VOLUME line in an image
        // that should have none fails as well.
        QCOMPARE(QFileInfo(root + "/data").isDir(), dataVolume);
        QCOMPARE(dockerfile.contains("\nVOLUME /data\n"), dataVolume);
        QVERIFY(dockerfile.contains("LABEL maintainer=\"CorvelVPN\""));
        QCOMPARE(dockerfile.contains("ENTRYPOINT [\"/bin/sh\", \"/opt/corvel/start.sh\"]"), shellEntry);
        if (shellEntry) {
            const QFileInfo placeholder(root + "/opt/corvel/start.sh");
            QVERIFY(placeholder.isExecutable());
            QFile file(placeholder.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Until the real start script is in place, this one keeps the container running,
            // because tail never ends. The exec replaces the shell, so a stop signal reaches tail
            // directly.
            QCOMPARE(file.readAll(), QByteArray("#!/bin/sh\nexec tail -f /dev/null\n"));
        }
    }

    void dnsForwardRecordsPassUnbound()
    {
        QTemporaryDir work(QDir::tempPath() + "/ky-dns-image-XXXXXX");
        const QString root = work.filePath("image");
        // The steps run without the base image, so the folder they write the records to has to be
        // made here.
        QVERIFY(QDir().mkpath(root + "/opt/unbound/etc/unbound"));
        const ImageBuild build = buildImage(DockerContainer::Dns, root, "x86_64", work.filePath("release"));
        QVERIFY2(build.succeeded, qPrintable(build.output));
        const QString records = root + "/opt/unbound/etc/unbound/forward-records.conf";
        QVERIFY(QFileInfo(records).size() > 0);
        const QString config = work.filePath("unbound.conf");
        // Builds a small configuration around the records. They are included as text under
        // "server:", the clause that domain-insecure belongs to, and unbound-checkconf then reads
        // both as one file.
        QVERIFY(writeFile(config, QString("server:\n    chroot: \"\"\n    username: \"\"\n    directory: \"%1\"\n"
                                          "    include: \"%2\"\n")
                                      .arg(work.path(), records)
                                      .toUtf8()));
        const ProgramRun check = runProgram("unbound-checkconf", {config});
        QVERIFY2(check.exitCode == 0, check.output.constData());
        QFile file(records);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const char *zone : {"coin.", "emc.", "lib.", "bazar.", "enum."}) {
            QVERIFY(text.contains(QString("domain-insecure: \"%1\"").arg(zone)));
            QVERIFY(text.contains(QString("name: \"%1\"").arg(zone)));
        }
        QCOMPARE(text.count("forward-addr: "), 2);
        // Port 853 is DNS over TLS, and the name after the # is the one the server's certificate
        // must carry. Two matches for two forwarding addresses leave no plain one.
        QCOMPARE(text.count("@853#"), 2);
    }

    void tproxyConfigureNeedsHostAndEmail_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("no host name") << QJsonObject{{"tproxy_acme_email", "admin@example.com"}};
        QTest::newRow("no e-mail") << QJsonObject{{"tproxy_hostname", "proxy.example.com"}};
    }

    void tproxyConfigureNeedsHostAndEmail()
    {
        QFETCH(QJsonObject, fields);
        const DockerContainer container = DockerContainer::TProxy;
        QVERIFY(prepare(container));
        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer, variables(container, fields));
        // The refusal shows in the output and the files only, because runInside() does not report
        // the script's exit status.
        QCOMPARE(run.error, ErrorCode::NoError);
        QCOMPARE(lines(run.output), QStringList{"[!] ERROR: TPROXY_HOSTNAME and TPROXY_ACME_EMAIL are required"});
        // Nothing but two empty folders may remain: no secret, no half-written configuration.
        // Hidden entries are listed too, so leftover temporary files would show.
        QCOMPARE(QDir(inside(container, "/data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"caddy", "site"}));
        for (const char *folder : {"/data/caddy", "/data/site"})
            QVERIFY(QDir(inside(container, folder)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(calls(container).isEmpty());
    }

    void tproxyConfigure_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("plain") << "proxy.example.com" << "admin@example.com" << true;
        QTest::newRow("downloads fail") << "proxy.example.com" << "admin@example.com" << false;
        const QString longHost = QString(63, 'a') + "." + QString(63, 'b') + "." + QString(63, 'c') + "."
            + QString(61, 'd');
        // The local part is 8 characters taken 8 times, 64 in all. The last 189 characters of the
        // host leave out its first label with the dot, so the address has 64 + 1 + 189 = 254
        // characters.
        QTest::newRow("longest host name and e-mail address")
            << longHost << QString(QString("Az9._%+-").repeated(8)) + "@" + longHost.right(189) << true;
    }

    void tproxyConfigure()
    {
        QFETCH(QString, host);
        QFETCH(QString, email);
        QFETCH(bool, downloads);
        const DockerContainer container = DockerContainer::TProxy;
        QVERIFY(prepare(container));
        if (!downloads) {
            QFile::remove(inside(container, "/fixtures/proxy-secret"));
            QFile::remove(inside(container, "/fixtures/proxy-multi.conf"));
        }
        const ScriptVariables vars = variables(
            container, {{"tproxy_hostname", host}, {"tproxy_acme_email", email}, {"tproxy_secret", kGiven},
                        {"tproxy_http_port", "8080"}, {"port", "8443"}, {"tproxy_workers", "3"}});
        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer, vars);
        QCOMPARE(run.error, ErrorCode::NoError);

        const QString query = QString("server=%1&secret=%2").arg(host, kGiven);
        const QString webHost = QString::fromLatin1(MessengerHosts::kWebLinkHost);
        QStringList expected;
        if (!downloads)
            expected << "[!] WARNING: proxy-secret download failed or empty"
                     << "[!] WARNING: proxy-multi.conf download failed or empty";
        expected << "[*] Secret: " + kGiven << "[*] Hostname: " + host << "[*] tg:// link: tg://webproxy?" + query
                 << "[*] " + webHost + " link: https://" + webHost + "/webproxy?" + query;
        QCOMPARE(lines(run.output), expected);

        QCOMPARE(keyValues(readInside(container, "/data/tproxy-meta")),
                 (QMap<QString, QString>{{"hostname", host}, {"email", email}, {"carrier", "https"},
                                         {"workers", "3"}, {"http_port", "8080"}, {"https_port", "8443"}}));
        // The page's reference is the first 12 hex digits of the SHA-256 of host and secret,
        // joined without a separator or line break. A line break hashed along with them would give
        // a different value.
        const QString siteId = QString::fromLatin1(
            QCryptographicHash::hash((host + kGiven).toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
        const QString page = QString::fromUtf8(readInside(container, "/data/site/index.html"));
        QVERIFY2(page.contains("<title>" + host + "</title>"), qPrintable(page));
        QVERIFY(page.contains("<h1>" + host + "</h1>"));
        QVERIFY(page.contains("This host is reserved. Ref " + siteId + "."));

        QJsonParseError error;
        const QJsonObject config = QJsonDocument::fromJson(readInside(container, "/data/config.json"), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Both servers listen on the loopback address, so they are reached through caddy. The 8080
        // here is a port inside the container; the row's HTTP port, also 8080, is the one on the
        // host.
        QCOMPARE(config, (QJsonObject{{"public_hostname", host}, {"listen", "127.0.0.1:8080"},
                                      {"admin_listen", "127.0.0.1:8081"}, {"public_dir", "/data/site"},
                                      {"profiles_file", "/data/profiles.json"}, {"enable_pprof", false}}));
        const QJsonObject profiles = QJsonDocument::fromJson(readInside(container, "/data/profiles.json"), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The backend's port 2398 is the one the start script gives mtproto-proxy with -H, so the
        // two scripts have to agree on it.
        QCOMPARE(profiles, (QJsonObject{{"profiles", QJsonArray{QJsonObject{{"name", "default"},
                                                                            {"secret", kGiven},
                                                                            {"backend", "127.0.0.1:2398"},
                                                                            {"carrier_mode", "https"}}}}}));
        // The file holds the secret, so only its owner may read it, and nobody has write
        // permission.
        QCOMPARE(modeOf(inside(container, "/data/profiles.json")), 0400);
        // After a failed download there must be no file, not even an empty one that could pass for
        // a configuration.
        QCOMPARE(QFileInfo::exists(inside(container, "/data/proxy-multi.conf")), downloads);

        const QString caddyfile = inside(container, "/data/Caddyfile");
        const QString complaints = caddyComplaints(caddyfile);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        const QString caddyText = QString::fromUtf8(readInside(container, "/data/Caddyfile"));
        // Caddy would accept the file without these settings too, so they are looked for by their
        // text.
        for (const QString &text : {"email " + email, QString("admin off"), QString("protocols h1 h2"),
                                    QString("read_header 10s"), QString("read_body 60s"), host + " {",
                                    QString("reverse_proxy 127.0.0.1:8080"), QString("read_timeout 40s"),
                                    QString("write_timeout 40s"), QString("header_up X-Forwarded-Host {host}")})
            QVERIFY2(caddyText.contains(text), qPrintable(text));
    }

    void tproxyStart_data()
    {
        QTest::addColumn<bool>("filesPresent");
        QTest::addColumn<bool>("serverAddressKnown");
        QTest::newRow("every file, server address known") << true << true;
        QTest::newRow("nothing but the secret, address from the IP-echo services") << false << false;
    }

    // The three children start with the NAT option, and a TERM to the start
    // script stops all of them before it ends.
    void tproxyStart()
    {
        QFETCH(bool, filesPresent);
        QFETCH(bool, serverAddressKnown);
        const DockerContainer container = DockerContainer::TProxy;
        QVERIFY(prepare(container));
        QVERIFY(writeFile(inside(container, "/data/secret"), (kSaved + "\n").toLatin1()));
        if (filesPresent) {
            // The worker count is read from this file. Without it the start script falls back to
            // 1, as the expected command line shows.
            QVERIFY(writeFile(inside(container, "/data/tproxy-meta"), "hostname=proxy.example.com\nworkers=4\n"));
            for (const char *file : {"/data/proxy-secret", "/data/proxy-multi.conf", "/data/config.json", "/data/Caddyfile"})
                QVERIFY(writeFile(inside(container, file), "x"));
        }
        QVERIFY(makePipe(container, "/tmp/children") && makePipe(container, "/tmp/never"));
        ScriptVariables vars = variables(container, baseFields(container));
        const QString external = serverAddressKnown ? varOf(vars, "$SERVER_IP_ADDRESS") : kEchoAddress;
        // An empty address would make this row the same as the one that asks the IP-echo services.
        QVERIFY(!external.isEmpty());
        if (!serverAddressKnown)
            setVar(vars, "$SERVER_IP_ADDRESS", QString());

        // The start script runs until it is stopped and blocks this thread, so another one waits
        // for the children and sends the signal.
        auto stop = std::async(std::launch::async, [this, container] {
            const QStringList children = containerfixtures::readPipeLines(inside(container, "/tmp/children"), 3, 60000);
            // Each child reports two numbers, its own process id and after a blank that of the
            // start script. The signal goes to the second, and only once all three have reported.
            if (children.size() == 3)
                ::kill(pid_t(children.first().section(' ', 1, 1).toLongLong()), SIGTERM);
            else
                containerfixtures::releasePipe(inside(container, "/tmp/never"));
            return children;
        });
        const ScriptRun run = runInside(container, ContainerScriptKind::ContainerStartup, vars);
        const QStringList children = stop.get();
        QCOMPARE(run.error, ErrorCode::NoError);
        QCOMPARE(children.size(), 3);
        for (const QString &child : children) {
            errno = 0;
            // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means that
            // it is gone; another error, such as a missing permission, must not pass for that.
            QVERIFY2(::kill(pid_t(child.section(' ', 0, 0).toLongLong()), 0) == -1 && errno == ESRCH,
                     qPrintable(child + " still runs"));
        }

        QStringList warnings;
        // Each missing file brings a warning and nothing more: the three programs are started all
        // the same.
        if (!filesPresent)
            warnings << "[!] WARNING: /data/proxy-secret missing or empty"
                     << "[!] WARNING: /data/proxy-multi.conf missing or empty" << "[!] WARNING: /data/config.json missing"
                     << "[!] WARNING: /data/Caddyfile missing";
        QCOMPARE(lines(run.output), warnings);
        QStringList started = calls(container);
        // The address lookups depend on the row, so their calls are left out of the comparison.
        started.removeIf([](const QString &call) { return call.startsWith("curl ") || call.startsWith("hostname "); });
        // The children run side by side and may log in any order.
        started.sort();
        QCOMPARE(started, QStringList({"caddy run --config /data/Caddyfile --adapter caddyfile",
                                       QString("mtproto-proxy -u root -p 8888 -H 2398 -S %1 --aes-pwd /data/proxy-secret "
                                               "-M %2 -C 60000 --allow-skip-dh --nat-info %3:%4 /data/proxy-multi.conf")
                                           .arg(kSaved, filesPresent ? "4" : "1", kInternalAddress, external),
                                       "tproxy-server -config /data/config.json"}));
    }

    void socks5_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("usersLine");
        QTest::addColumn<QString>("auth");
        QTest::newRow("with a user") << QJsonObject{{"userName", "proxy_user"}, {"password", "Pa55.word~x"}, {"port", "1080"}}
                                     << "users proxy_user:CL:Pa55.word~x" << "strong";
        // Without a user the line for users stays in the file as an empty one, so the number of
        // lines is the same in both rows.
        QTest::newRow("without a user") << QJsonObject{{"port", "1080"}} << QString() << "none";
    }

    void socks5()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, usersLine);
        QFETCH(QString, auth);
        const DockerContainer container = DockerContainer::Socks5Proxy;
        QVERIFY(prepare(container));
        const ScriptVariables vars = variables(container, fields);
        QCOMPARE(runInside(container, ContainerScriptKind::ConfigureContainer, vars).error, ErrorCode::NoError);
        const QString cfg = "/usr/local/3proxy/conf/3proxy.cfg";
        // In the container this is the file under /usr/local, because the sandbox lays the folder
        // .usr-upper over /usr.
        QFile file(inside(container, "/.usr-upper/local/3proxy/conf/3proxy.cfg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList written = QString::fromUtf8(file.readAll()).split('\n');
        // The text ends in a line break, which gives the split a ninth, empty element. Blank lines
        // are kept here, unlike in lines(), since the users line may be one.
        QCOMPARE(written.size(), 9); // eight lines and the end
        QCOMPARE(written.mid(0, 5), QStringList({"#!/bin/3proxy", "config " + cfg, "timeouts 1 5 30 60 180 1800 15 60",
                                                 usersLine, "log /usr/local/3proxy/logs/3proxy.log"}));
        // Only the beginning of the log format and the fields it must contain are checked, not
        // their order.
        QVERIFY(written.at(5).startsWith("logformat \""));
        for (const char *field : {"%N", "%p", "%E", "%U", "%C", "%c", "%R", "%r", "%O", "%I", "%n", "%T"})
            QVERIFY2(written.at(5).contains(field), field);
        QCOMPARE(written.mid(6), QStringList({"auth " + auth, "socks -p1080", QString()}));
        // The file contains the password in plain text, so nobody but the owner may read it.
        QCOMPARE(modeOf(file.fileName()), 0600);
        if (!usersLine.isEmpty())
            QCOMPARE(QRegularExpression("users (\\w+):CL:(\\w+)").match(written.join('\n')).captured(1), "proxy_user");

        // Runs in the same container, so the proxy is started with the configuration just written.
        const ScriptRun start = runInside(container, ContainerScriptKind::ContainerStartup, vars);
        QCOMPARE(start.error, ErrorCode::NoError);
        QCOMPARE(lines(start.output), QStringList{"Container startup"});
        QCOMPARE(calls(container), QStringList{"3proxy " + cfg});
    }

    void torSitePrintsTheOnionName()
    {
        QTemporaryDir work(QDir::tempPath() + "/ky-tor-XXXXXX");
        // Sets mode 0700, which keeps the folder around the hidden service's keys private to the
        // user who runs tor.
        QVERIFY(QFile::setPermissions(work.path(), ownerOnly() | QFileDevice::ExeOwner));
        // An empty file serves as both the configuration and the defaults below, so tor settings
        // on the test's machine have no influence.
        QVERIFY(writeFile(work.filePath("torrc"), {}));
        ky::test::TestProcess tor;
        tor.setProcessChannelMode(QProcess::MergedChannels);
        // With the network disabled tor still creates the service's key and host name but makes no
        // connection. It stays in the foreground, so terminate() reaches the process started here.
        tor.start(QStandardPaths::findExecutable("tor", {"/usr/sbin", "/usr/bin"}),
                  {"-f", work.filePath("torrc"), "--defaults-torrc", work.filePath("torrc"), "--DataDirectory",
                   work.filePath("data"), "--DisableNetwork", "1", "--SocksPort", "0", "--HiddenServiceDir",
                   work.filePath("site"), "--HiddenServicePort", "80 127.0.0.1:8080", "--RunAsDaemon", "0"});
        QVERIFY(tor.waitForStarted(10000));
        const QString hostnameFile = work.filePath("site/hostname");
        // Waits for content and not just for the file, which may exist for a moment before the
        // name is in it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(hostnameFile).size() > 0, 60000);
        tor.terminate(); // by its own pid
        // Tor has to be gone before its folder is read and, at the end of the test, deleted.
        QVERIFY(tor.waitForFinished(30000));
        QFile written(hostnameFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray onion = written.readAll();
        QVERIFY(onion.trimmed().endsWith(".onion"));

        const DockerContainer container = DockerContainer::TorWebSite;
        QVERIFY(prepare(container));
        // The name goes in as tor wrote it, line break included, so the script meets the real form
        // of the file.
        QVERIFY(writeFile(inside(container, "/var/lib/tor/hidden_service/hostname"), onion));
        const ScriptRun run = runInside(container, ContainerScriptKind::ConfigureContainer,
                                        variables(container, {}));
        QCOMPARE(run.error, ErrorCode::NoError);
        // What the install flow keeps as the site.
        QCOMPARE(QString(run.output).remove('\n'), QString::fromLatin1(onion.trimmed()));
    }
};

QTEST_GUILESS_MAIN(TestServiceContainers)
#include "tst_servicecontainers.moc"
