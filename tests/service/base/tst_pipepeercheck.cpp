/*
 * Checks which processes verifyPipeClient and verifyPipeClientBeforeGreeting admit, with real
 * peers and with scripted ones. For real peers, initTestCase lays out the client program under a
 * temporary root and listens on a local socket; a test then starts the program, accepts its
 * connection and hands the descriptor to the check. For scripted peers, a row's Change alters at
 * most one field of a ScriptedIdentity that otherwise describes an admitted client. That object
 * also records what it was asked, which shows how early the check gave up. The server is shared by
 * the whole run, so a test must accept the connection of the peer it started.
 */
#include <QTest>

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include "platform/system/peeridentity.h"
#include "service/base/pipepeercheck.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Answers as told and counts what it was asked.
class ScriptedIdentity : public PeerIdentity
{
public:
    // The overrides ignore the descriptor or process number they are given, so a test may pass any
    // value that the check itself lets through.
    std::optional<qint64> clientProcessId(qintptr) const override { return ask(processId); }
    std::optional<quint32> clientUserId(qintptr) const override { return ask(std::optional<quint32>(1000)); }
    bool clientIsLocal(qintptr) const override { return ask(local); }
    std::optional<qint64> clientBytesWaiting(qintptr) const override { return ask(waiting, "bytes waiting"); }
    bool processIsAlive(qint64) const override { return ask(alive); }
    bool processSharesOurNamespaces(qint64) const override { return ask(sharesNamespaces, "namespaces"); }
    QString processImagePath(qint64) const override { return ask(imagePath, "image path"); }
    std::optional<FileIdentity> processImageIdentity(qint64) const override { return ask(image, "image"); }
    std::optional<FileIdentity> fileIdentity(const QString &path) const override
    {
        // An exact string lookup: a path that is not in the table answers nullopt, like a file
        // that does not exist. The question has no name, so it counts in queries but leaves no
        // entry in asked.
        return ask(files.contains(path) ? std::optional<FileIdentity>(files.value(path)) : std::nullopt);
    }
    // Does not go through ask, so it changes neither queries nor asked.
    bool readsImagesOfOtherUsers() const override { return true; }

    // The defaults from here on describe a client that is admitted; a row changes one of them to
    // show what that one answer decides.
    std::optional<qint64> processId = 4242;
    bool local = true;
    bool alive = true;
    bool sharesNamespaces = true;
    // The path the process knows its program by, in its own mount namespace.
    QString imagePath = QStringLiteral("/opt/Kestrel Yard/KestrelYard");
    // Volume and file index. It equals the entry for the installed path in files, and that match
    // is what admits the default client: { 3, 78 } is another file, { 4, 77 } the same index on
    // another volume.
    std::optional<FileIdentity> image = FileIdentity { 3, 77 };
    QHash<QString, FileIdentity> files { { QStringLiteral("/opt/Kestrel Yard/KestrelYard"), { 3, 77 } } };
    std::optional<qint64> waiting = 0;
    // Mutable because the identity queries are const and still have to be recorded.
    mutable int queries = 0;
    // The named questions in the order they were asked.
    mutable QStringList asked;

private:
    template<typename T>
    T ask(const T &answer, const char *name = nullptr) const
    {
        // Counted even without a name, so queries also covers the questions that asked leaves out.
        ++queries;
        if (name)
            asked << QString::fromLatin1(name);
        return answer;
    }
};

using Change = void (*)(ScriptedIdentity &);

// Must stay the same text as the key in ScriptedIdentity::files; otherwise the expected file has
// no identity and the rows that should be admitted fail.
const QString kInstalled = QStringLiteral("/opt/Kestrel Yard/KestrelYard");

} // namespace

// Lets a function pointer be a test data column. It has to stand at global scope, outside the
// unnamed namespace, and before the first addColumn<Change>.
Q_DECLARE_METATYPE(Change)

class TestPipePeerCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // QLocalServer puts a socket with a relative name into the temporary folder, which Qt
        // takes from TMPDIR. Set before listen, this keeps the socket under m_root, away from a
        // socket of the same name in the real temporary folder.
        qputenv("TMPDIR", m_root.path().toLocal8Bit());
        // The client program beside the service, a copy elsewhere, and a hard
        // link to the installed one elsewhere.
        for (const char *folder : { "install", "elsewhere", "linked" })
            QVERIFY(QDir(m_root.path()).mkdir(folder));
        // QFile::copy carries the permissions over, so the copies can be executed. The two copies
        // have equal bytes but are different files, which is what the "copy elsewhere" row relies
        // on.
        QVERIFY(QFile::copy(ky::test::buildPath("KY_PEERCLIENT"), path("install/KestrelYard")));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_PEERCLIENT"), path("elsewhere/KestrelYard")));
        QCOMPARE(::link(QFile::encodeName(path("install/KestrelYard")).constData(),
                        QFile::encodeName(path("linked/KestrelYard")).constData()), 0);
        // Has to precede listen, which applies the option when it creates the socket.
        m_server.setSocketOptions(QLocalServer::WorldAccessOption);
        QVERIFY(m_server.listen(QStringLiteral("local:KestrelYardIpcInterface")));
    }

    void expectedPathIsBesideTheService()
    {
        // The running test program takes the service's place here, so its own folder is the one
        // expected.
        QCOMPARE(pipeClientImagePath(), QCoreApplication::applicationDirPath() + "/KestrelYard");
    }

    // Real processes on a real socket, with the system's identity queries.
    void realPeers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected"); // under the temporary root, written as given
        QTest::addColumn<bool>("exitFirst");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("installed") << "install/KestrelYard" << "/install/KestrelYard" << false << true;
        QTest::newRow("dot segment") << "install/KestrelYard" << "/install/./KestrelYard" << false << true;
        // The elsewhere folder must exist for this row: the system walks through it before it goes
        // back up to install.
        QTest::newRow("dot-dot segment") << "install/KestrelYard" << "/elsewhere/../install/KestrelYard" << false << true;
        QTest::newRow("doubled separator") << "install/KestrelYard" << "/install//KestrelYard" << false << true;
        QTest::newRow("copy elsewhere") << "elsewhere/KestrelYard" << "/install/KestrelYard" << false << false;
        // Admitted although the path differs, because a hard link has the same device and inode as
        // the installed file. The copy in the row before has neither the path nor the inode.
        QTest::newRow("hard link elsewhere, the same file") << "linked/KestrelYard" << "/install/KestrelYard" << false << true;
        QTest::newRow("other letter case, no such file") << "install/KestrelYard" << "/install/kestrelyard" << false << false;
        QTest::newRow("expected file missing") << "install/KestrelYard" << "/missing/KestrelYard" << false << false;
        QTest::newRow("exited before the check") << "install/KestrelYard" << "/install/KestrelYard" << true << false;
    }
    void realPeers()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QFETCH(bool, exitFirst);
        QFETCH(bool, admitted);

        ky::test::TestProcess peer;
        // The peer keeps its connection open until its standard input closes, so it stays alive
        // during the check unless the row ends it first.
        peer.start(path(program), { m_server.fullServerName() });
        QVERIFY2(peer.waitForStarted(), qPrintable(peer.errorString()));
        QVERIFY(m_server.waitForNewConnection(10000));
        std::unique_ptr<QLocalSocket> socket(m_server.nextPendingConnection());
        QVERIFY(socket);
        QCOMPARE(PeerIdentity::system().clientProcessId(socket->socketDescriptor()), peer.processId());
        QCOMPARE(PeerIdentity::system().clientUserId(socket->socketDescriptor()), quint32(getuid()));
        // The accepted socket stays open on this side while waitForFinished collects the ended
        // process, so the check gets a descriptor whose peer is gone.
        if (exitFirst) {
            peer.closeWriteChannel();
            QVERIFY(peer.waitForFinished());
        }

        // Joined as plain text: the expected paths begin with a slash, and QTemporaryDir::filePath
        // answers an absolute path with an empty string.
        QCOMPARE(verifyPipeClient(socket->socketDescriptor(), m_root.path() + expected), admitted);

        peer.closeWriteChannel();
        // waitForFinished returns false for a process that has already ended, as in the exitFirst
        // row, so the state is looked at first.
        QVERIFY(peer.state() == QProcess::NotRunning || peer.waitForFinished());
        QCOMPARE(peer.exitCode(), 0);
    }

    void eachTestRefuses_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("all pass") << Change([](ScriptedIdentity &) { }) << true;
        QTest::newRow("no process id") << Change([](ScriptedIdentity &id) { id.processId.reset(); }) << false;
        QTest::newRow("process id 0") << Change([](ScriptedIdentity &id) { id.processId = 0; }) << false;
        QTest::newRow("another machine") << Change([](ScriptedIdentity &id) { id.local = false; }) << false;
        QTest::newRow("exited") << Change([](ScriptedIdentity &id) { id.alive = false; }) << false;
        QTest::newRow("another user or PID namespace")
            << Change([](ScriptedIdentity &id) { id.sharesNamespaces = false; }) << false;
        // Without an image identity there is nothing to compare with the expected file, and that
        // counts as a refusal.
        QTest::newRow("no image") << Change([](ScriptedIdentity &id) { id.image.reset(); }) << false;
        QTest::newRow("another file at the installed path")
            << Change([](ScriptedIdentity &id) { id.image = FileIdentity { 3, 78 }; }) << false;
        QTest::newRow("same index, other volume")
            << Change([](ScriptedIdentity &id) { id.image = FileIdentity { 4, 77 }; }) << false;
        // Only the path the process reports changes; its image is still { 3, 77 }, so the verdict
        // follows the file and not the name.
        QTest::newRow("the installed file under another path")
            << Change([](ScriptedIdentity &id) { id.imagePath = QStringLiteral("/tmp/x/kestrelyard"); }) << true;
        QTest::newRow("expected file gone") << Change([](ScriptedIdentity &id) { id.files.clear(); }) << false;
    }
    void eachTestRefuses()
    {
        QFETCH(Change, change);
        QFETCH(bool, admitted);
        ScriptedIdentity identity;
        change(identity);
        // 5 merely has to look like a valid descriptor; -1 would be refused before the scripted
        // answers mattered.
        QCOMPARE(verifyPipeClient(5, kInstalled, identity), admitted);
    }

    // A process of namespaces of its own: in its own user and PID namespaces
    // it may put any of its processes' numbers in the credentials of what it
    // sends; in its own user and mount namespaces it lays any program at the
    // installed client's path. Each is refused, whichever program it runs.
    void namespaceRoads_data()
    {
        // %1 the installed client, %2 a copy of it, %3 the socket.
        QTest::addColumn<QStringList>("command");
        // unshare -p puts only its children into the new PID namespace, hence -f to fork;
        // --kill-child ends that child if unshare itself dies.
        QTest::newRow("own user and PID namespaces")
            << QStringList { "unshare", "-Urpf", "--kill-child", "%1", "%3" };
        QTest::newRow("own user namespace") << QStringList { "unshare", "-Ur", "%1", "%3" };
        QTest::newRow("own PID namespace") << QStringList { "unshare", "-pf", "--kill-child", "%1", "%3" };
        // sh receives the copy as $0, the installed path as $1 and the socket as $2. After the
        // mount, executing $1 runs the copy, while the process still reports the installed
        // client's path.
        QTest::newRow("another program bind-mounted over the client's path in own user and mount namespaces")
            << QStringList { "unshare", "-Urm", "sh", "-c", "mount --bind \"$0\" \"$1\" && exec \"$1\" \"$2\"",
                             "%2", "%1", "%3" };
    }
    void namespaceRoads()
    {
        QFETCH(QStringList, command);
        const QString installed = path("install/KestrelYard");
        // Replaces a word only when the whole word is a placeholder, so the shell text with its
        // $0, $1 and $2 passes through unchanged.
        for (QString &word : command)
            word = word == "%1" ? installed : word == "%2" ? path("elsewhere/KestrelYard")
                 : word == "%3" ? m_server.fullServerName() : word;
        ky::test::TestProcess peer;
        peer.start(command.first(), command.mid(1));
        QVERIFY2(peer.waitForStarted(), qPrintable(peer.errorString()));
        // Where the system does not permit such namespaces, unshare ends without connecting; the
        // row then reports its error output as a fixture that could not be had.
        if (!m_server.waitForNewConnection(10000))
            KY_FIXTURE_UNAVAILABLE(command.join(u' ') + QStringLiteral(" did not connect: ")
                                   + QString::fromLocal8Bit(peer.readAllStandardError()));
        std::unique_ptr<QLocalSocket> socket(m_server.nextPendingConnection());
        QVERIFY(socket);
        // Not compared with peer.processId() as in realPeers: with -f that number belongs to
        // unshare, and the connected program is its child.
        const std::optional<qint64> processId = PeerIdentity::system().clientProcessId(socket->socketDescriptor());
        QVERIFY(processId && *processId > 0);
        // The program's path, as the process knows it, is the installed client's.
        QCOMPARE(PeerIdentity::system().processImagePath(*processId), installed);

        // Comparing paths alone would admit this peer, since the reported path was just found
        // equal to the installed one.
        QVERIFY(!verifyPipeClient(socket->socketDescriptor(), installed));

        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished());
    }

    // A remote-object pipe's client speaks only after the service's
    // greeting: bytes already waiting were written before the check, by a
    // process that may have become the client program only since. The queue
    // is looked at after the image, so an exec cannot fall between the two.
    void beforeTheGreeting_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QStringList>("asked");
        // asked is compared as a whole list, so the order and the number of named questions are
        // both fixed. A new named question, or a swap of image and queue, fails these rows.
        const QStringList imageThenQueue { "namespaces", "image", "bytes waiting" };
        QTest::newRow("nothing waiting") << Change([](ScriptedIdentity &) { }) << true << imageThenQueue;
        QTest::newRow("a byte waiting") << Change([](ScriptedIdentity &id) { id.waiting = 1; }) << false
                                        << imageThenQueue;
        // An unknown queue length is refused just like a waiting byte, not taken for an empty
        // queue.
        QTest::newRow("queue unknown") << Change([](ScriptedIdentity &id) { id.waiting.reset(); }) << false
                                       << imageThenQueue;
        // The image { 3, 12 } does not match { 3, 77 }, so the check stops there and "bytes
        // waiting" must not appear.
        QTest::newRow("another program, nothing asked after")
            << Change([](ScriptedIdentity &id) { id.image = FileIdentity { 3, 12 }; }) << false
            << QStringList { "namespaces", "image" };
        QTest::newRow("another namespace, nothing asked after")
            << Change([](ScriptedIdentity &id) { id.sharesNamespaces = false; }) << false
            << QStringList { "namespaces" };
    }
    void beforeTheGreeting()
    {
        QFETCH(Change, change);
        QFETCH(bool, admitted);
        QFETCH(QStringList, asked);
        ScriptedIdentity identity;
        change(identity);
        QCOMPARE(verifyPipeClientBeforeGreeting(5, kInstalled, identity), admitted);
        QCOMPARE(identity.asked, asked);
    }

    // The installed program that wrote before the check passes the door
    // alone, but not the remote-object pipes' door.
    void realPeerThatSpokeFirst_data()
    {
        QTest::addColumn<bool>("speaks");
        QTest::newRow("quiet") << false;
        QTest::newRow("spoke first") << true;
    }
    void realPeerThatSpokeFirst()
    {
        QFETCH(bool, speaks);
        ky::test::TestProcess peer;
        QStringList arguments { m_server.fullServerName() };
        if (speaks)
            arguments << QStringLiteral("--speak");
        peer.start(path("install/KestrelYard"), arguments);
        QVERIFY2(peer.waitForStarted(), qPrintable(peer.errorString()));
        QVERIFY(m_server.waitForNewConnection(10000));
        std::unique_ptr<QLocalSocket> socket(m_server.nextPendingConnection());
        QVERIFY(socket);
        const int descriptor = int(socket->socketDescriptor());
        // The peer says on its standard output once its byte is sent.
        while (!peer.canReadLine())
            QVERIFY(peer.waitForReadyRead(10000));
        // Reading this line first settles the order: for "spoke" the byte is already in the
        // socket's queue when the checks below run. No event loop runs in between, so the
        // QLocalSocket does not take it out.
        QCOMPARE(peer.readLine(), QByteArray(speaks ? "spoke\n" : "connected\n"));

        QVERIFY(verifyPipeClient(descriptor, path("install/KestrelYard")));
        // The same descriptor and program as above, so the waiting byte alone makes the difference
        // between the two verdicts.
        QCOMPARE(verifyPipeClientBeforeGreeting(descriptor, path("install/KestrelYard"), PeerIdentity::system()),
                 !speaks);

        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished());
        QCOMPARE(peer.exitCode(), 0);
    }

    void badInputRefusedBeforeAnyQuery_data()
    {
        QTest::addColumn<qintptr>("descriptor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("invalid descriptor") << qintptr(-1) << kInstalled;
        QTest::newRow("empty expected path") << qintptr(5) << QString();
        QTest::newRow("both") << qintptr(-1) << QString();
    }
    void badInputRefusedBeforeAnyQuery()
    {
        QFETCH(qintptr, descriptor);
        QFETCH(QString, expected);
        ScriptedIdentity identity;
        QVERIFY(!verifyPipeClient(descriptor, expected, identity));
        // A refusal alone would not show when it came; the zero count shows that no counted
        // question was asked first.
        QCOMPARE(identity.queries, 0);
    }

private:
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    QTemporaryDir m_root;
    // Declared after m_root and so destroyed before it: the server closes its socket while the
    // folder that holds it still exists.
    QLocalServer m_server;
};

QTEST_GUILESS_MAIN(TestPipePeerCheck)
#include "tst_pipepeercheck.moc"
