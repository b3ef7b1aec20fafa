/*
 * Tests the decision whether the program at the other end of a local socket may be taken for the
 * service. Most cases run checkServicePeer against ScriptedIdentity, whose fields start out
 * describing an acceptable peer and are changed row by row. Besides the verdict and its reason,
 * the tests check whether the peer's image was read at all. The last test uses a real socket and
 * the system's own identity lookup.
 */
#include <QCoreApplication>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <unistd.h>

#include "common/ipc/servicepeercheck.h"
#include "platform/system/peeridentity.h"

using namespace corvel;

namespace {

// The path that the peer's program is compared with in the scripted cases.
const QString kService = QStringLiteral("/opt/KestrelYard/KestrelYard-service");

// Answers as told and notes whether the peer's image was read.
class ScriptedIdentity : public PeerIdentity
{
public:
    std::optional<qint64> clientProcessId(qintptr) const override { return processId; }
    std::optional<quint32> clientUserId(qintptr) const override { return userId; }
    bool clientIsLocal(qintptr) const override { return true; }
    std::optional<qint64> clientBytesWaiting(qintptr) const override { return 0; }
    bool processIsAlive(qint64) const override { return true; }
    bool processSharesOurNamespaces(qint64) const override { return true; }
    // The interface makes this const, hence the mutable flag that records the read.
    QString processImagePath(qint64) const override
    {
        imageRead = true;
        return image;
    }
    // Goes through processImagePath, so asking for the identity alone also counts as reading the
    // image.
    std::optional<FileIdentity> processImageIdentity(qint64 processId) const override
    {
        return fileIdentity(processImagePath(processId));
    }
    std::optional<FileIdentity> fileIdentity(const QString &path) const override
    {
        // A path that is not in the table acts like a file that does not exist.
        return files.contains(path) ? std::optional<FileIdentity>(files.value(path)) : std::nullopt;
    }
    bool readsImagesOfOtherUsers() const override { return readsImages; }

    // The defaults describe the accepted peer: a live process id, user 0, and an image that is the
    // service's file. A row therefore only states what differs.
    std::optional<qint64> processId = 321;
    std::optional<quint32> userId = 0;
    QString image = kService;
    // Two paths name the same file when their identities are equal; the rows use 8, 99 for the
    // service's file and 8, 100 for a different one.
    QHash<QString, FileIdentity> files { { kService, { 8, 99 } } };
    bool readsImages = true;
    mutable bool imageRead = false;
};

using Change = void (*)(ScriptedIdentity &);

} // namespace

// A plain function pointer can be stored in a test column. This is why the lambdas in the rows
// capture nothing and are converted explicitly.
Q_DECLARE_METATYPE(Change)

class TestServicePeerCheck : public QObject
{
    Q_OBJECT
private slots:
    // What the client asks of the program serving the service's socket.
    void verdicts_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("imageRead");
        QTest::addColumn<QString>("reason"); // a part of the refusal's words

        QTest::newRow("the service, seen by root") << Change([](ScriptedIdentity &) {}) << true << true << "";
        // The user is judged before the image: the peer is refused without the image being read.
        QTest::newRow("a user's program") << Change([](ScriptedIdentity &i) { i.userId = 1000; }) << false << false
                                          << "runs as user 1000, not as root";
        QTest::newRow("a root program elsewhere")
            << Change([](ScriptedIdentity &i) { i.image = "/tmp/KestrelYard-service"; }) << false << true
            << "its program is /tmp/KestrelYard-service, not " + kService;
        QTest::newRow("the same path written otherwise")
            << Change([](ScriptedIdentity &i) {
                   i.image = "/opt/KestrelYard/./KestrelYard-service";
                   // The path differs as text but has the service's identity, so a comparison of
                   // strings alone would refuse the right program.
                   i.files[i.image] = { 8, 99 };
               })
            << true << true << "";
        // The image's own file (as the link names it) against the service's.
        QTest::newRow("the same path, another file")
            << Change([](ScriptedIdentity &i) {
                   i.image = "/opt/KestrelYard/./KestrelYard-service";
                   i.files[i.image] = { 8, 100 };
               })
            << false << true << "is not the file";
        // The image path still equals kService here, but neither lookup finds a file. Two missing
        // identities must not count as equal.
        QTest::newRow("the service's file is gone")
            << Change([](ScriptedIdentity &i) { i.files.clear(); }) << false << true << "is not the file";
        QTest::newRow("image cannot be read by root")
            << Change([](ScriptedIdentity &i) { i.image.clear(); }) << false << true << "cannot be read";
        QTest::newRow("no peer credentials") << Change([](ScriptedIdentity &i) { i.userId.reset(); }) << false << false
                                             << "names no peer process";
        // An id of 0 is a value that is present, yet it is treated like no process at all.
        QTest::newRow("no peer process") << Change([](ScriptedIdentity &i) { i.processId = 0; }) << false << false
                                         << "names no peer process";
        // An ordinary user cannot read a root process's image: a root peer
        // is enough, as only root makes sockets in the run-time folder.
        QTest::newRow("a user's client, root peer")
            << Change([](ScriptedIdentity &i) { i.readsImages = false; i.image = "/tmp/other"; }) << true << false << "";
        QTest::newRow("a user's client, user peer")
            << Change([](ScriptedIdentity &i) { i.readsImages = false; i.userId = 1000; }) << false << false
            << "not as root";
    }
    void verdicts()
    {
        QFETCH(Change, change);
        QFETCH(bool, accepted);
        QFETCH(bool, imageRead);
        QFETCH(QString, reason);
        ScriptedIdentity identity;
        change(identity);
        const ServicePeerVerdict verdict = checkServicePeer(5, kService, identity);
        QCOMPARE(verdict.accepted, accepted);
        // Shows how far the check went, which the verdict alone does not: a refusal for the user
        // must come before the image is touched.
        QCOMPARE(identity.imageRead, imageRead);
        if (accepted)
            QVERIFY(verdict.reason.isEmpty());
        else
            QVERIFY2(verdict.reason.contains(reason), qPrintable(verdict.reason));
    }

    // Neither an invalid descriptor nor an empty expected path may lead to acceptance, even though
    // the scripted peer is otherwise acceptable.
    void nothingToCheckIsRefused()
    {
        ScriptedIdentity identity;
        QVERIFY(!checkServicePeer(-1, kService, identity).accepted);
        QVERIFY(!checkServicePeer(5, QString(), identity).accepted);
    }

    // A real socket: the program serving it is this test, not the service
    // it is compared with, though it runs as the same (root) user.
    void realPeer_data()
    {
        QTest::addColumn<bool>("expectSelf");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the program expected") << true << true;
        QTest::newRow("another program") << false << false;
    }
    void realPeer()
    {
        QFETCH(bool, expectSelf);
        QFETCH(bool, accepted);
        // The effective user is what counts. Under another user the first row could not be
        // accepted, so the test is skipped.
        if (::geteuid() != 0)
            QSKIP("a root peer is what the client expects; this test serves the socket itself");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer server;
        QVERIFY(server.listen(folder.filePath("socket")));
        QLocalSocket socket;
        // Both ends live in this process. The connection completes while it waits in the server's
        // queue, so nothing needs to accept it.
        socket.connectToServer(server.fullServerName());
        QVERIFY(socket.waitForConnected(5000));
        // The peer is the same in both rows; only the program it is compared with changes.
        const QString expected = expectSelf ? QCoreApplication::applicationFilePath() : kService;
        // The client's end is passed in, so its peer is the listening side, which is this test
        // program.
        const ServicePeerVerdict verdict = checkServicePeer(socket.socketDescriptor(), expected, PeerIdentity::system());
        QCOMPARE(verdict.accepted, accepted);
    }
};

QTEST_GUILESS_MAIN(TestServicePeerCheck)
#include "tst_servicepeercheck.moc"
