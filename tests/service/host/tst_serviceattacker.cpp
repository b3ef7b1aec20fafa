#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "serviceinstallation.h"
#include "tests/support/process/testprocess.h"

// An ordinary local user against the service's sockets: a user this test
// makes (and removes) squats the sockets' places before the service starts
// and stands in for the service, and the client refuses the stand-in.
// The sockets lie under a shared temporary folder (sticky, writable by all),
// the place a fixed-name socket used to have: the installed service's
// /run/kestrelyard is harder still, as no one but root may write /run.

namespace {

constexpr int kWaitMs = ServiceInstallation::kWaitMs;

// A local user for this run only.
class LocalUser
{
public:
    LocalUser() : m_name(QStringLiteral("kyatk%1").arg(::getpid())) {}
    ~LocalUser()
    {
        if (m_created)
            ky::test::execute(QStringLiteral("userdel"), { m_name });
    }

    QString create()
    {
        ky::test::TestProcess add;
        add.setProcessChannelMode(QProcess::MergedChannels);
        add.start(QStringLiteral("useradd"), { QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                               QStringLiteral("/usr/sbin/nologin"), m_name });
        if (!add.waitForFinished(kWaitMs) || add.exitCode() != 0)
            return QStringLiteral("useradd %1: %2").arg(m_name, QString::fromLocal8Bit(add.readAll()));
        m_created = true;
        const passwd *entry = ::getpwnam(m_name.toLocal8Bit().constData());
        if (!entry)
            return QStringLiteral("no entry for %1").arg(m_name);
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
        return {};
    }

    // The command line that runs the program as this user.
    QStringList as(const QStringList &command) const
    {
        return QStringList { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid),
                             QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups"),
                             QStringLiteral("--pdeathsig=KILL"), QStringLiteral("--") }
               + command;
    }

    bool run(const QStringList &command) const
    {
        const QStringList line = as(command);
        return ky::test::execute(line.first(), line.mid(1)) == 0;
    }

    uid_t uid() const { return m_uid; }

private:
    QString m_name;
    bool m_created = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A stand-in for the service on a socket: it accepts connections and
// appends whatever it is sent to a file.
class FakeService
{
public:
    bool start(const QStringList &runAs, const QString &socket, const QString &received)
    {
        QFile(received).open(QIODevice::WriteOnly);
        QFile::setPermissions(received, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
        const QStringList line = runAs + QStringList { QStringLiteral("socat"), QStringLiteral("-u"),
                                                        QStringLiteral("UNIX-LISTEN:%1,fork,mode=777").arg(socket),
                                                        QStringLiteral("OPEN:%1,append").arg(received) };
        m_process.start(line.first(), line.mid(1));
        if (!m_process.waitForStarted(kWaitMs))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        while (!QFileInfo::exists(socket)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    ~FakeService()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    ky::test::TestProcess m_process;
};

QJsonObject ask(QProcess &driver, const QString &command)
{
    return ServiceInstallation::ask(driver, command);
}

struct stat lstatOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

} // namespace

class TestServiceAttacker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable("socat").isEmpty()
            || QStandardPaths::findExecutable("setpriv").isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("needs root, socat and setpriv");
            QSKIP("needs root, socat and setpriv");
        }
        const QString error = m_user.create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(m_installation.create());
        // The user may pass through the test's root to the shared folder.
        QVERIFY(::chmod(QFile::encodeName(m_installation.root.path()).constData(), 0711) == 0);
        m_shared = m_installation.root.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(m_shared));
        QVERIFY(::chmod(QFile::encodeName(m_shared).constData(), 01777) == 0);
        m_installation.runtimeFolder = m_shared + QStringLiteral("/kestrelyard");
    }

    // The user makes the run-time folder first and serves the main socket
    // and the first numbered ones from it: the service starts anyway, in a
    // folder of its own, and its privileged processes start too.
    void squattedSocketsDoNotStopTheService()
    {
        const QString folder = m_installation.runtimeFolder;
        const QString received = m_shared + QStringLiteral("/received");
        QVERIFY(m_user.run({ QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0777"), folder }));
        std::vector<std::unique_ptr<FakeService>> squatters;
        for (const QString &name : { QStringLiteral("KestrelYardIpcInterface"), QStringLiteral("KestrelYardIpcInterface_1"),
                                     QStringLiteral("KestrelYardIpcInterface_2") }) {
            squatters.push_back(std::make_unique<FakeService>());
            QVERIFY(squatters.back()->start(m_user.as({}), folder + QLatin1Char('/') + name, received));
        }

        // Started by hand: until the service has replaced it, the user's
        // socket answers at the service's place.
        ky::test::TestProcess service;
        auto stop = qScopeGuard([&service] { ServiceInstallation::stop(service); });
        service.setProcessEnvironment(m_installation.environment());
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(m_installation.servicePath(), { QStringLiteral("-e") });
        QVERIFY(service.waitForStarted(kWaitMs));
        const auto servedByRoot = [this] {
            const struct stat socket = lstatOf(m_installation.socketPath());
            return S_ISSOCK(socket.st_mode) && socket.st_uid == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(servedByRoot() || service.state() != QProcess::Running, kWaitMs);
        QCOMPARE(service.state(), QProcess::Running);
        const struct stat status = lstatOf(folder);
        QVERIFY(S_ISDIR(status.st_mode) && status.st_uid == 0 && (status.st_mode & 07777) == 0755);
        // Nothing of the user's is left in it, and the user can put nothing there.
        QVERIFY(!QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).contains("KestrelYardIpcInterface_1"));
        QVERIFY(!m_user.run({ QStringLiteral("touch"), folder + QStringLiteral("/KestrelYardIpcInterface_3") }));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/KestrelYardIpcInterface_3")));

        ky::test::TestProcess driver;
        QVERIFY(m_installation.openDriver(driver));
        const QJsonObject connected = ask(driver, QStringLiteral("client-connect"));
        QVERIFY2(connected.value("ok").toBool(), QJsonDocument(connected).toJson().constData());
        for (int i = 0; i < 2; ++i) {
            const QJsonObject process = ask(driver, QStringLiteral("client-process"));
            QVERIFY2(process.value("ok").toBool(), QJsonDocument(process).toJson().constData());
        }
        driver.closeWriteChannel();
        driver.waitForFinished(kWaitMs);
        QCOMPARE(QFileInfo(received).size(), 0);
    }

    // A program serving the service's socket that is not the service: the
    // client refuses it in words and sends it nothing.
    void clientRefusesAStandIn_data()
    {
        QTest::addColumn<bool>("asUser");
        QTest::addColumn<QString>("because");
        QTest::newRow("the user's program") << true << "runs as user";
        QTest::newRow("a root program that is not the service") << false << "socat, not";
    }
    void clientRefusesAStandIn()
    {
        QFETCH(bool, asUser);
        QFETCH(QString, because);
        const QString folder = m_shared + QStringLiteral("/standin-") + QString::number(asUser);
        const QString received = m_shared + QStringLiteral("/standin-received-") + QString::number(asUser);
        if (asUser)
            QVERIFY(m_user.run({ QStringLiteral("mkdir"), folder }));
        else
            QVERIFY(QDir().mkdir(folder));
        FakeService standIn;
        QVERIFY(standIn.start(asUser ? m_user.as({}) : QStringList {}, folder + QStringLiteral("/KestrelYardIpcInterface"),
                              received));

        const QString ownFolder = m_installation.runtimeFolder;
        auto restore = qScopeGuard([this, ownFolder] { m_installation.runtimeFolder = ownFolder; });
        m_installation.runtimeFolder = folder;
        ky::test::TestProcess driver;
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        driver.setProcessEnvironment(m_installation.environment());
        driver.start(m_installation.driverPath(), {});
        QVERIFY(driver.waitForStarted(kWaitMs));
        const QJsonObject connected = ask(driver, QStringLiteral("client-connect"));
        QVERIFY(!connected.contains("noAnswer"));
        QVERIFY(!connected.value("ok").toBool());
        const QString refusal = connected.value("refusal").toString();
        QVERIFY2(refusal.contains(because), qPrintable(refusal));
        driver.closeWriteChannel();
        QVERIFY(driver.waitForFinished(kWaitMs));
        // The refusal is logged as an error (its words are the log's to show or withhold).
        QVERIFY(driver.readAllStandardError().contains("[ERROR]"));
        QCOMPARE(QFileInfo(received).size(), 0);
    }

private:
    LocalUser m_user;
    ServiceInstallation m_installation;
    QString m_shared;
};

QTEST_GUILESS_MAIN(TestServiceAttacker)
#include "tst_serviceattacker.moc"
