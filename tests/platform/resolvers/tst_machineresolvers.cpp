/*
 * Exercises two ways of giving a machine a tunnel's DNS servers: ResolvConfResolvers, which
 * rewrites a file and keeps the user's version in a state folder, and ResolvedResolvers, which
 * calls a service over D-Bus. initTestCase tries to mount a file over /etc/resolv.conf; only the
 * slots that use that path depend on it. Each slot or data row that rewrites a file has its own
 * state folder, so nothing kept by one is taken up by another.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakeresolved.h"
#include "platform/resolvers/resolvconfresolvers.h"
#include "platform/resolvers/resolvedresolvers.h"
#include "tests/support/dbus/privatebus.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

const QList<QHostAddress> kTunnel { QHostAddress(QStringLiteral("10.8.0.1")) };
// One address of each family, so that the file's content and the D-Bus calls are both tried with
// IPv6 too.
const QList<QHostAddress> kSecondTunnel { QHostAddress(QStringLiteral("10.9.0.1")),
                                          QHostAddress(QStringLiteral("fd00::53")) };
// The comment and the search line are there because giving the file back means every byte of it,
// not just its servers.
const QByteArray kUserFile = "# the user's own\nnameserver 192.0.2.53\nsearch example.test\n";

// A file that cannot be opened reads as empty; the comparisons below expect content, so they fail
// in that case.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

// The machine's resolvers: /etc/resolv.conf in a mount namespace of the
// test's own (its file is a mount point there, as a namespace's own file
// is), a file that is a link, a run that died, and systemd-resolved's calls
// on a private bus.
class TestMachineResolvers : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Empty when the mount is in place; otherwise the reason, which the slots that need
    // /etc/resolv.conf report.
    QString mountUnavailable;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString own = dir.filePath("resolv.conf.mounted");
        // The order matters: first a mount namespace of its own, then every mount in it made
        // private. Where mounts are shared, as they often are by default, the bind mount below
        // would otherwise spread to the rest of the machine.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            mountUnavailable = QStringLiteral("no mount namespace of the test's own (root needed)");
            // Returns without failing, so that the slots working on temporary files or on the bus
            // still run.
            return;
        }
        // A mount point cannot be renamed over or removed from inside its namespace, so the
        // resolvers have to manage by writing into the file.
        if (!writeFile(own, kUserFile)
            || ::mount(QFile::encodeName(own).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            mountUnavailable = QStringLiteral("cannot mount a file of the test's own on /etc/resolv.conf");
    }

    void takesTheFileAndGivesItBack()
    {
        if (!mountUnavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(mountUnavailable);
        const QString state = dir.filePath("state-etc");
        ResolvConfResolvers resolvers(QStringLiteral("/etc/resolv.conf"), state);
        QVERIFY(resolvers.apply(7, kTunnel));
        QCOMPARE(readFile("/etc/resolv.conf"), ResolvConfResolvers::contentFor(kTunnel));
        QVERIFY(resolvers.holdsUserFile());

        // A second tunnel adds its servers; the first one's going leaves them.
        QVERIFY(resolvers.apply(9, kSecondTunnel));
        // The servers stand in the order in which the tunnels were applied, with the first
        // tunnel's in front.
        QCOMPARE(readFile("/etc/resolv.conf"), ResolvConfResolvers::contentFor(kTunnel + kSecondTunnel));
        QVERIFY(resolvers.revert(7));
        QCOMPARE(readFile("/etc/resolv.conf"), ResolvConfResolvers::contentFor(kSecondTunnel));
        // The user's file returns only with the last tunnel: after revert(7) link 9 still held it.
        QVERIFY(resolvers.revert(9));
        QCOMPARE(readFile("/etc/resolv.conf"), kUserFile);
        QVERIFY(!resolvers.holdsUserFile());
        // The call succeeds and holds false, whereas the resolved variant below holds true.
        QCOMPARE(*resolvers.flush(), false);
    }

    // A service that died with the tunnel's servers in the file: the next
    // start puts the user's back, and a second recovery finds nothing to do.
    void aDeadRunsChangeIsUndoneAtTheNextStart()
    {
        if (!mountUnavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(mountUnavailable);
        const QString state = dir.filePath("state-crash");
        {
            // Going out of scope without revert() stands for the death of the service; the read
            // after the block shows that the destructor does not put the file back.
            ResolvConfResolvers dead(QStringLiteral("/etc/resolv.conf"), state);
            QVERIFY(dead.apply(7, kTunnel));
        }
        QCOMPARE(readFile("/etc/resolv.conf"), ResolvConfResolvers::contentFor(kTunnel));
        // Knows of the earlier run only through the state folder they share.
        ResolvConfResolvers next(QStringLiteral("/etc/resolv.conf"), state);
        next.recoverLeftovers();
        QCOMPARE(readFile("/etc/resolv.conf"), kUserFile);
        next.recoverLeftovers();
        QCOMPARE(readFile("/etc/resolv.conf"), kUserFile);
    }

    // A file that was a link (to a resolver daemon's file) comes back as the
    // same link.
    void aLinkComesBackAsTheLink()
    {
        const QString target = dir.filePath("stub-resolv.conf");
        const QString path = dir.filePath("resolv.conf.link");
        QVERIFY(writeFile(target, kUserFile));
        // The link is relative, while symLinkTarget() answers with an absolute path, hence the
        // comparison with the full target below.
        QVERIFY(QFile::link(QStringLiteral("stub-resolv.conf"), path));
        ResolvConfResolvers resolvers(path, dir.filePath("state-link"));
        QVERIFY(resolvers.apply(3, kTunnel));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readFile(path), ResolvConfResolvers::contentFor(kTunnel));
        // The tunnel's servers went into a new file in the link's place; writing through the link
        // would have changed the daemon's file.
        QCOMPARE(readFile(target), kUserFile);
        QVERIFY(resolvers.revert(3));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFile::symLinkTarget(path), target);
    }

    // The user's file kept aside (a file, or where a link pointed) is
    // root's alone, whatever the service's umask.
    void theKeptCopyIsRootsAlone_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file") << false;
        QTest::newRow("a link") << true;
    }

    void theKeptCopyIsRootsAlone()
    {
        QFETCH(bool, link);
        const QString name = link ? QStringLiteral("kept-link") : QStringLiteral("kept-file");
        const QString path = dir.filePath(QStringLiteral("resolv.conf.") + name);
        const QString state = dir.filePath(QStringLiteral("state-") + name);
        if (link) {
            QVERIFY(writeFile(dir.filePath("kept-stub.conf"), kUserFile));
            QVERIFY(QFile::link(QStringLiteral("kept-stub.conf"), path));
        } else {
            QVERIFY(writeFile(path, kUserFile));
        }
        // With a umask of 0 nothing is masked off, so the mode 0600 below can only come from the
        // resolvers themselves.
        const mode_t umaskBefore = ::umask(0);
        // A failed QVERIFY returns from the slot at once, so the guard is what brings the umask
        // back in every case.
        const auto umaskBack = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        ResolvConfResolvers resolvers(path, state);
        QVERIFY(resolvers.apply(3, kTunnel));
        const QString kept = state + (link ? QStringLiteral("/resolv.conf.user-link") : QStringLiteral("/resolv.conf.user"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &info), 0);
        // The mask drops the file type from st_mode and keeps the permission bits along with
        // setuid, setgid and sticky.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QVERIFY(resolvers.revert(3));
        QCOMPARE(readFile(path), kUserFile);
    }

    void resolvedGetsTheLinksServers()
    {
        PrivateBus bus;
        if (const QString error = bus.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        ResolvedResolvers::registerTypes();
        const QDBusConnection client = bus.connect(QStringLiteral("client"));
        QVERIFY(client.isConnected());
        // The bus is up but nobody owns the service name yet, so runsOn() must not take the bus
        // alone for the service.
        QVERIFY(!ResolvedResolvers::runsOn(client));

        // The fake answers on a thread of its own while the client's calls block.
        QThread thread;
        FakeResolved fake;
        fake.moveToThread(&thread);
        thread.start();
        // Declared after the thread and the fake, so it runs before either is destroyed.
        // Destroying a QThread that still runs would abort the program.
        const auto stopThread = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        QDBusConnection service = bus.connect(QStringLiteral("resolved"));
        // The object is registered before the name, so whoever sees the service appear can already
        // call it.
        QVERIFY(service.registerObject(ResolvedResolvers::kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(ResolvedResolvers::kService));
        QVERIFY(ResolvedResolvers::runsOn(client));

        ResolvedResolvers resolvers(client);
        QVERIFY(resolvers.apply(7, kSecondTunnel));
        QCOMPARE(*resolvers.flush(), true);
        QVERIFY(resolvers.revert(7));
        // The numbers before the colons are the address families, 2 for AF_INET and 10 for
        // AF_INET6 on Linux. The domain "~." makes the link a route for all names. One apply()
        // makes the first three calls, in this order.
        QCOMPARE(fake.calls(), QStringList({ "SetLinkDNS 7 2:10.9.0.1,10:fd00::53", "SetLinkDomains 7 ~.",
                                             "SetLinkDefaultRoute 7 true", "FlushCaches", "RevertLink 7" }));

        // resolved gone: the calls fail, and say so.
        service.unregisterService(ResolvedResolvers::kService);
        const corvel::platform::Status applied = resolvers.apply(7, kTunnel);
        QVERIFY(!applied);
        // The failure names the first of the three calls, so apply() reports the step that failed
        // and not just that something did.
        QCOMPARE(applied.failure().call(), std::string("resolved SetLinkDNS"));
        QVERIFY(!applied.failure().peerText().empty());
        const corvel::platform::Result<bool> flushed = resolvers.flush();
        QVERIFY(!flushed);
        QCOMPARE(flushed.failure().call(), std::string("resolved FlushCaches"));
    }
};

QTEST_GUILESS_MAIN(TestMachineResolvers)
#include "tst_machineresolvers.moc"
