#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "client/account/credentials/kyaccountcredentials.h"
#include "client/base/clientidentity.h"
#include "client/connection/probes/probeendpoints.h"
#include "common/model/serverconfigtype.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/vpnkey/vpnkey.h"
#include "platform/credentials/keychaincredentialstore.h"
#include "platform/credentials/keyringcredentialvault.h"
#include "serverrecords.h"
#include "support/clientbackend.h"
#include "support/clientprocess.h"
#include "support/tunnellab.h"
#include "support/virtualdisplay.h"
#include "support/windowdriving.h"
#include "tests/client/connection/openvpn/support/managementsessionlab.h"
#include "tests/client/connection/openvpn/support/namespacewebservices.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/stubhttpsserver.h"
#include "tests/support/https/testcertificateauthority.h"
#include "tests/support/process/testprocess.h"

namespace {

const QRgb kDesktop = qRgb(255, 255, 255);
const QRgb kSurfaceColour = qRgb(0xf4, 0xf7, 0xf5);

// Starts the client on the display; true once its window is shown.
bool showOnDisplay(ClientRun &client, const ClientHome &home, const VirtualDisplay &display)
{
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.display());
    client.setEnvironment(env);
    client.start({});
    return client.waitForObserved(QStringLiteral("The main window is shown"));
}

// Screenshots for review, never compared pixel by pixel.
QString screenshotPath(const QString &name)
{
    const QString build = qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath());
    const QString folder = QDir(build).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

// The client's own store in its home, filled through the repository, its
// key in the test command's keyring as the client keeps it.
class ClientStore
{
public:
    explicit ClientStore(const ClientHome &home)
    {
        const QString config = home.home() + QStringLiteral("/.config");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    }

    // Three servers of different kinds; their ids in list order.
    QStringList fill()
    {
        SecureQSettings store(corvel::client_identity::organizationName, corvel::client_identity::applicationName);
        SecureServersRepository servers(&store);
        QStringList ids;
        const std::pair<QString, QJsonObject> entries[] = {
            { QStringLiteral("Home Lab OpenVPN"), records::selfHosted(records::openVpnContainer()) },
            { QStringLiteral("Native Reality"), records::native(records::xrayContainer(QStringLiteral("reality"))) },
            { QStringLiteral("Imported <b>Profile</b>"), records::native(records::openVpnContainer(true)) },
        };
        for (const auto &[name, template_] : entries) {
            QJsonObject record = template_;
            record.insert(QStringLiteral("description"), name);
            record.insert(QStringLiteral("name"), name);
            const QString id = servers.addServer(QString(), record, corvel::getConfigType(record));
            if (servers.serverConfigType(id) == corvel::ServerConfigType::Invalid)
                return {};
            ids << id;
        }
        servers.setDefaultServer(ids.first());
        return ids;
    }

    QStringList serverIds()
    {
        SecureQSettings store(corvel::client_identity::organizationName, corvel::client_identity::applicationName);
        return SecureServersRepository(&store).serverIds();
    }

    QString defaultServerId()
    {
        SecureQSettings store(corvel::client_identity::organizationName, corvel::client_identity::applicationName);
        return SecureServersRepository(&store).defaultServerId();
    }
};

// The service in its console form beside the client, in an installation
// folder of the test's own; stopped by its pid.
class ConsoleService
{
public:
    ~ConsoleService() { stop(); }

    QString start(const ClientHome &home, const QString &folder)
    {
        m_process.setProcessEnvironment(home.environment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(folder + QStringLiteral("/KestrelYard-service"), { QStringLiteral("-e") });
        if (!m_process.waitForStarted(ClientHome::kWaitMs))
            return QStringLiteral("the service does not start: ") + m_process.errorString();
        const QString socket = home.tmp() + QStringLiteral("/kestrelyard/KestrelYardIpcInterface");
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        while (!QFile::exists(socket)) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return QStringLiteral("the service does not listen");
            QTest::qWait(50);
        }
        return {};
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(ClientHome::kWaitMs))
            m_process.kill();
    }

private:
    ky::test::TestProcess m_process;
};

// The client's kept sign-in for the stubs' host, in the test command's
// keyring. It is read by a second process, as the client's next start
// would, and removed when the test ends.
class KeptSession
{
public:
    static inline const QString kHost = QStringLiteral("127.0.0.1");

    explicit KeptSession(const ClientHome &home) : m_lockFolder(home.dataFolder()) { QDir().mkpath(m_lockFolder); }
    ~KeptSession() { credentials().clearSession(); }

    // The store's answer: "{"ok":true}" when nothing is kept; empty when the reader failed.
    QString read() const { return probe(QStringLiteral("read-session")); }
    // The deletion receipts kept for the host; nullopt when the reader failed.
    std::optional<QJsonArray> receipts() const
    {
        const QJsonObject answer = QJsonDocument::fromJson(probe(QStringLiteral("read-receipts")).toUtf8()).object();
        if (!answer.value(QStringLiteral("ok")).toBool())
            return std::nullopt;
        return answer.value(QStringLiteral("receipts")).toArray();
    }
    bool clearReceipt(const QString &id, const QString &owner, const QString &token)
    {
        return credentials().clearDeletionReceipt(id, owner, token);
    }
    bool save(const QString &token, const QString &email) { return credentials().saveSession(token, email); }
    bool clear() { return credentials().clearSession(); }
    // Stored as it is, past the checks of a save.
    bool writeRaw(const QByteArray &blob)
    {
        return KeyringCredentialVault::product()->write(corvel::KyAccountCredentials::sessionTarget(kHost), blob).ok();
    }

private:
    QString probe(const QString &call) const
    {
        ky::test::TestProcess reader;
        reader.start(ky::test::buildPath("KY_ACCOUNT_STORE_PROBE"),
                     { KeychainCredentialStore::kCredentialService, kHost, m_lockFolder, QStringLiteral("10000"), call });
        if (!reader.waitForFinished(ClientHome::kWaitMs) || reader.exitStatus() != QProcess::NormalExit
            || reader.exitCode() != 0)
            return {};
        return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    }

    corvel::KyAccountCredentials credentials() const
    {
        const QString folder = m_lockFolder;
        return corvel::KyAccountCredentials({ &KeyringCredentialVault::product, [] { return kHost; },
                                              [folder] { return folder; }, [] { return QString(); } });
    }

    const QString m_lockFolder;
};

// What the account cases stand on: the display, the backend stubs, and a
// keyring that answers and keeps no session. Empty once all of it stands,
// else why it cannot.
QString startAccountFixture(VirtualDisplay &display, ClientBackend &backend, KeptSession &kept)
{
    if (!display.start())
        return QStringLiteral("Xvfb cannot start");
    if (const QString error = backend.start(); !error.isEmpty())
        return QStringLiteral("the backend stubs cannot start: ") + error;
    if (!kept.clear() || kept.read() != QLatin1String("{\"ok\":true}"))
        return QStringLiteral("the keyring does not answer (use scripts/run-tests.sh)");
    return {};
}

// The environment of a client drawn on the display that reports its items.
QProcessEnvironment observedOnDisplay(const ClientHome &home, const VirtualDisplay &display)
{
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.display());
    env.insert(QStringLiteral("KY_OBSERVE_WINDOW_ITEMS"), QStringLiteral("1"));
    return env;
}

// Starts the observed client against the backend; its window's origin once
// the window is shown.
std::optional<QPoint> startAgainst(ClientRun &client, const QProcessEnvironment &env, const ClientBackend &backend,
                                   const VirtualDisplay &display)
{
    client.setEnvironment(env);
    client.start(backend.arguments());
    const std::optional<QRect> window = waitForWindow(display);
    return window ? std::optional<QPoint>(window->topLeft()) : std::nullopt;
}

// Quits through settings and the confirmation, as a user does; the exit code.
int quitThroughSettings(ClientRun &client, const VirtualDisplay &display, const QPoint &origin)
{
    if (!chooseQuitInSettings(client, display, origin))
        return -100;
    return client.waitForExit();
}

// Signs out through settings and the confirmation, as a user does; true
// once the sign-in form is shown.
bool signOutThroughSettings(ClientRun &client, const VirtualDisplay &display, const QPoint &origin)
{
    qsizetype mark = client.observedCount();
    if (!clickItem(client, display, origin, QStringLiteral("headerButton"))
        || !clickItem(client, display, origin, QStringLiteral("settingsLogout"), mark))
        return false;
    mark = client.observedCount();
    return clickItem(client, display, origin, QStringLiteral("confirmAccept"), mark)
        && waitForItem(client, QStringLiteral("signInSubmit"), QString(), mark).rect.isValid();
}

// Signs in on the form with any password, keeping the session; true once
// home is shown.
bool signInKeepingSession(ClientRun &client, const VirtualDisplay &display, const QPoint &origin,
                          const QString &email)
{
    return clickItem(client, display, origin, QStringLiteral("signInIdentifier")) && typeText(display, email)
        && clickItem(client, display, origin, QStringLiteral("signInPassword"))
        && typeText(display, QStringLiteral("correct horse battery"))
        && clickItem(client, display, origin, QStringLiteral("signInKeepSession"))
        && clickItem(client, display, origin, QStringLiteral("signInSubmit"))
        && waitForItem(client, QStringLiteral("homeConnectButton")).rect.isValid();
}

// Starts the observed client against the backend and signs in with the
// session kept; empty once home is shown, else what went wrong. The
// window's origin goes into origin.
QString startSignedInKeepingSession(ClientRun &client, const QProcessEnvironment &env, const ClientBackend &backend,
                                    const VirtualDisplay &display, const QString &email, QPoint &origin)
{
    const std::optional<QPoint> shown = startAgainst(client, env, backend, display);
    if (!shown)
        return client.endDescription();
    origin = *shown;
    if (!signInKeepingSession(client, display, origin, email))
        return client.observedLines().join(u'\n');
    return {};
}

// How long the lab test waits for a state of the connect road: its 45 s
// budget with room for a loaded machine.
constexpr int kLabStateWaitMs = 90000;

} // namespace

class TestClientWindow : public QObject
{
    Q_OBJECT

private slots:
    // The real window on a real X server: its corners are cut, so the
    // desktop shows at the corner and the surface 24 pixels in.
    void roundedWindowOnTheDesktop()
    {
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));

        ClientHome home;
        ClientRun client(home);
        QVERIFY2(showOnDisplay(client, home, display), qPrintable(client.standardError()));

        const QString screenshot = screenshotPath(QStringLiteral("client-window.png"));
        QPoint origin(-1, -1);
        QImage image;
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        bool shaped = false;
        while (!shaped && !deadline.hasExpired()) {
            if (const std::optional<QRect> geometry = windowGeometry(display)) {
                origin = geometry->topLeft();
                display.run(QStringLiteral("import"), { "-window", "root", screenshot });
                image = QImage(screenshot);
                shaped = !image.isNull() && image.pixel(origin) == kDesktop
                    && image.pixel(origin + QPoint(24, 24)) == kSurfaceColour;
            }
            if (!shaped)
                QTest::qWait(50);
        }
        QVERIFY2(!image.isNull(), "no screenshot of the display");
        QVERIFY2(shaped, qPrintable(QStringLiteral("window at %1,%2; see %3")
                                        .arg(origin.x()).arg(origin.y()).arg(screenshot)));
        QCOMPARE(client.terminate(), 0);
    }

    // The window with its account script over the real controllers: it is
    // shown, and the QML engine reports nothing about the window's files.
    void accountScriptLoads()
    {
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
        ClientHome home;
        ClientRun client(home);
        QVERIFY2(showOnDisplay(client, home, display), qPrintable(client.standardError()));
        QCOMPARE(client.terminate(), 0);
        const QString log = client.standardError();
        QVERIFY2(!log.contains(QLatin1String("qrc:/ui/qml/")), qPrintable(log));
    }

    // Signing in with the session kept survives a quit; signing out leaves
    // nothing in the keyring; a kept session without a token is unreadable.
    // The real window, controllers and keyring, the backend on stubs.
    void accountEndToEnd()
    {
        VirtualDisplay display;
        ClientBackend backend;
        ClientHome home;
        KeptSession kept(home);
        if (const QString reason = startAccountFixture(display, backend, kept); !reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        backend.answerAsAccount("someone@example.org", "tok-end-to-end");
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile()).path()));
        QSettings(home.settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("KestrelYardV4/languagePreferenceV2"), QStringLiteral("zh"));
        const QProcessEnvironment env = observedOnDisplay(home, display);

        // Sign in, keeping the session, then quit.
        {
            ClientRun client(home);
            QPoint origin;
            const QString failure = startSignedInKeepingSession(client, env, backend, display,
                                                                QStringLiteral("someone@example.org"), origin);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(backend.count("POST", QStringLiteral("/api/login")), 1);
            const QString stored = kept.read();
            QVERIFY2(stored.contains(QLatin1String("\"token\":\"tok-end-to-end\""))
                         && stored.contains(QLatin1String("\"email\":\"someone@example.org\"")),
                     qPrintable(stored));
            QCOMPARE(quitThroughSettings(client, display, origin), 0);
            // A kept session stays valid on the server.
            QCOMPARE(backend.count("POST", QStringLiteral("/api/logout")), 0);
        }

        // Started again: signed in without typing; then signed out.
        {
            ClientRun client(home);
            const std::optional<QPoint> shown = startAgainst(client, env, backend, display);
            QVERIFY2(shown, qPrintable(client.endDescription()));
            const QPoint origin = *shown;
            QVERIFY2(waitForItem(client, QStringLiteral("homeConnectButton")).rect.isValid(),
                     qPrintable(client.observedLines().join(u'\n')));
            QCOMPARE(backend.count("GET", QStringLiteral("/api/me")), 1);
            QCOMPARE(backend.count("POST", QStringLiteral("/api/login")), 1);

            QVERIFY2(signOutThroughSettings(client, display, origin), qPrintable(client.observedLines().join(u'\n')));
            QCOMPARE(backend.count("POST", QStringLiteral("/api/logout")), 1);
            QCOMPARE(kept.read(), QStringLiteral("{\"ok\":true}"));
            QCOMPARE(quitThroughSettings(client, display, origin), 0);
        }

        // Started again: the form, and still nothing kept.
        {
            ClientRun client(home);
            QVERIFY2(startAgainst(client, env, backend, display), qPrintable(client.endDescription()));
            QVERIFY2(waitForItem(client, QStringLiteral("signInSubmit")).rect.isValid(),
                     qPrintable(client.endDescription()));
            QCOMPARE(kept.read(), QStringLiteral("{\"ok\":true}"));
            QCOMPARE(client.terminate(), 0);
            QVERIFY(!client.observed(QStringLiteral("item homeConnectButton ")));
            QCOMPARE(backend.count("GET", QStringLiteral("/api/me")), 1);
        }

        // A kept session whose token is empty cannot be used.
        QVERIFY(kept.writeRaw("{\"token\":\"\",\"email\":\"someone@example.org\"}"));
        {
            ClientRun client(home);
            QVERIFY2(startAgainst(client, env, backend, display), qPrintable(client.endDescription()));
            QVERIFY2(waitForItem(client, QStringLiteral("homeErrorLine"),
                                 QRegularExpression::escape(QStringLiteral("无法读取安全登录凭据，可输入密码登录。")))
                         .rect.isValid(),
                     qPrintable(client.observedLines().join(u'\n') + u'\n' + client.endDescription()));
            QVERIFY(waitForItem(client, QStringLiteral("signInSubmit")).rect.isValid());
            QCOMPARE(client.terminate(), 0);
            QCOMPARE(backend.count("GET", QStringLiteral("/api/me")), 1);
        }
    }

    // A deletion whose answer never came survives a killed client: the
    // receipt kept before the request lets the next start check it, never
    // send it again, and finish the clean-up once the server has completed.
    void deletionSurvivesAKilledClient()
    {
        VirtualDisplay display;
        ClientBackend backend;
        ClientHome home;
        KeptSession kept(home);
        if (const QString reason = startAccountFixture(display, backend, kept); !reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        backend.answerAsAccount("leaving@example.org", "tok-leaving", "K7Q2M9");
        backend.holdDeletionAnswer();
        QCOMPARE(kept.receipts(), std::optional<QJsonArray>(QJsonArray()));
        QString requestId;
        const auto forget = qScopeGuard([&] {
            if (!requestId.isEmpty())
                kept.clearReceipt(requestId, QStringLiteral("K7Q2M9"), QStringLiteral("tok-leaving"));
        });
        const QProcessEnvironment env = observedOnDisplay(home, display);

        // Signed in with the session kept, the deletion is confirmed and
        // sent; the client dies while the server holds its answer.
        {
            ClientRun client(home);
            QPoint origin;
            const QString failure = startSignedInKeepingSession(client, env, backend, display,
                                                                QStringLiteral("leaving@example.org"), origin);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));

            qsizetype mark = client.observedCount();
            QVERIFY(clickItem(client, display, origin, QStringLiteral("headerButton")));
            QVERIFY(clickItem(client, display, origin, QStringLiteral("settingsDeleteAccount"), mark));
            QVERIFY(clickItem(client, display, origin, QStringLiteral("deletionPassword"), mark));
            QVERIFY(typeText(display, QStringLiteral("correct horse battery")));
            QVERIFY(clickItem(client, display, origin, QStringLiteral("deletionConfirmed"), mark));
            QVERIFY(clickItem(client, display, origin, QStringLiteral("deletionSubmit"), mark));
            mark = client.observedCount();
            QVERIFY(clickItem(client, display, origin, QStringLiteral("confirmAccept"), mark));
            requestId = backend.waitForDeletionRequest();
            QVERIFY2(!requestId.isEmpty(), qPrintable(client.observedLines().mid(mark).join(u'\n')));
            const std::optional<QJsonArray> receipts = kept.receipts();
            QVERIFY(receipts && receipts->size() == 1);
            const QJsonObject receipt = receipts->first().toObject();
            QCOMPARE(receipt.value(QStringLiteral("request_id")).toString(), requestId);
            QCOMPARE(receipt.value(QStringLiteral("owner")).toString(), QStringLiteral("K7Q2M9"));
            QCOMPARE(receipt.value(QStringLiteral("state")).toString(), QStringLiteral("unconfirmed"));
            client.killHard();
        }

        // Started again: the revoked session is refused, the form offers the
        // status check, and the completed deletion's clean-up empties the
        // keyring.
        backend.answerDeletionCompleted(requestId);
        {
            ClientRun client(home);
            const std::optional<QPoint> shown = startAgainst(client, env, backend, display);
            QVERIFY2(shown, qPrintable(client.endDescription()));
            const QPoint origin = *shown;
            const ItemBox entry = waitForItem(client, QStringLiteral("signInDeletionStatus"));
            QVERIFY2(entry.rect.isValid(), qPrintable(client.observedLines().join(u'\n')));
            QVERIFY2(entry.rest.contains(QLatin1String("Check processing status")), qPrintable(entry.rest));
            const qsizetype mark = client.observedCount();
            QVERIFY(clickItem(client, display, origin, QStringLiteral("signInDeletionStatus")));
            QVERIFY2(waitForItem(client, QStringLiteral("deletionStatus"),
                                 QRegularExpression::escape(QStringLiteral("Account deletion completed.")), mark)
                         .rect.isValid(),
                     qPrintable(client.observedLines().mid(mark).join(u'\n')));
            QCOMPARE(backend.count("GET", QStringLiteral("/api/account/deletion/") + requestId), 1);
            QCOMPARE(backend.count("POST", QStringLiteral("/api/account/deletion")), 1);
            QCOMPARE(kept.read(), QStringLiteral("{\"ok\":true}"));
            QCOMPARE(kept.receipts(), std::optional<QJsonArray>(QJsonArray()));
            requestId.clear();
            QVERIFY(!client.observed(QStringLiteral("item homeConnectButton ")));
            QCOMPARE(client.terminate(), 0);
        }
    }

    // The program as the README's run command starts it, with three stored
    // servers and the service in its console form, all in a network
    // namespace of the test's own: the home list, choosing the default,
    // connecting, and the refusal once the service is gone.
    void homeEndToEnd()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the network namespace needs root"));
        // The display starts before the test enters its network namespace:
        // an X server started in there finds the machine's display numbers
        // free (their abstract sockets are out of sight), replaces the socket
        // file of another test's display under /tmp/.X11-unix and removes it
        // as it ends.
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
        TestNetworkNamespace network(QStringLiteral("clientshell"));
        if (const QString error = network.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        network.run(QStringLiteral("link set lo up"));
        ClientHome home;
        ClientStore store(home);
        const QStringList ids = store.fill();
        if (ids.size() != 3)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the keyring does not take the store's key (use scripts/run-tests.sh)"));

        const QString folder = home.path(QStringLiteral("install"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_SERVICE_BINARY"), folder + "/KestrelYard-service"));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_CORE_LIBRARY"), folder + "/libKYCore.so"));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_CLIENT_BINARY"), folder + "/KestrelYard"));
        ConsoleService service;
        if (const QString error = service.start(home, folder); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);

        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("KY_OBSERVE_WINDOW_ITEMS"), QStringLiteral("1"));

        // The program itself, as start.sh runs it: no arguments.
        {
            ClientRun program(home, folder + "/KestrelYard");
            program.setEnvironment(env);
            program.start({});
            const std::optional<QRect> window = waitForWindow(display);
            QVERIFY2(window, qPrintable(program.standardError()));

            ClientRun second(home, folder + "/KestrelYard");
            second.setEnvironment(env);
            second.start({});
            QCOMPARE(second.waitForExit(), 0);
            qInfo("A second start ended after %lld ms", second.elapsedMs());
            QVERIFY(program.isRunning());
            QCOMPARE(program.terminate(), 0);
        }

        // The service serves only the installed client's program file: the
        // observed build takes its place for the rest.
        QVERIFY(QFile::remove(folder + "/KestrelYard"));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_OBSERVED_CLIENT"), folder + "/KestrelYard"));

        // Signed in from a kept session: the list belongs to an account.
        ClientBackend backend;
        if (const QString error = backend.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the backend stubs cannot start: ") + error);
        backend.answerAsAccount("home@example.org", "tok-home");
        KeptSession kept(home);
        QVERIFY(kept.save(QStringLiteral("tok-home"), QStringLiteral("home@example.org")));
        ClientRun client(home, folder + "/KestrelYard");
        client.setEnvironment(env);
        client.start(backend.arguments());
        const std::optional<QRect> window = waitForWindow(display);
        QVERIFY2(window, qPrintable(client.standardError()));
        const QPoint origin = window->topLeft();

        // Connect provisions a configuration, imports it into the
        // keyring-backed store, makes it the default and opens it.
        backend.answerConnectRoad(corvel::exportVpnKey(records::native(records::importableXrayContainer(QStringLiteral("tls")))),
                                  { { "node", "SG01" }, { "country", "SG" }, { "protocol", "xray-reality" },
                                    { "transport", "tcp" } });
        const ItemBox button = waitForItem(client, QStringLiteral("homeConnectButton"));
        QVERIFY(button.rect.isValid());
        display.run(QStringLiteral("import"), { "-window", "root", screenshotPath(QStringLiteral("home.png")) });
        qsizetype mark = client.observedCount();
        QVERIFY(click(display, origin + button.rect.center()));
        const QRegularExpressionMatch opened = client.waitForObservedMatch(
            QRegularExpression(QStringLiteral("Trying to connect to VPN, server id is ([0-9a-f-]{36})")), mark);
        QVERIFY2(opened.hasMatch(), qPrintable(client.observedLines().mid(mark).join(u'\n')));
        const QString imported = opened.captured(1);
        QVERIFY2(!ids.contains(imported), qPrintable(imported));
        QCOMPARE(store.defaultServerId(), imported);
        QCOMPARE(backend.count("POST", QStringLiteral("/api/devices")), 1);
        QCOMPARE(backend.count("POST", QStringLiteral("/api/provision-exact")), 1);

        // Without the service the attempt ends at once in the road's own
        // words for the pre-check's 103 and its code: never the native
        // banner, nor a bare code, not even for a moment. A click while the
        // first attempt still runs stops it; the next one connects again.
        // A service of another test may run meanwhile: it serves a socket of
        // its own, never this client's, so it changes nothing here.
        service.stop();
        const QString words = QStringLiteral("The KYVPN service is not running");
        const qsizetype beforeClicks = client.observedCount();
        ItemBox error;
        for (int attempt = 0; attempt < 4 && !error.rect.isValid(); ++attempt) {
            mark = client.observedCount();
            QVERIFY(click(display, origin + button.rect.center()));
            const QRegularExpressionMatch outcome = client.waitForObservedMatch(
                QRegularExpression(QStringLiteral("^item homeErrorLine .*%1.*$").arg(words)), mark);
            if (outcome.hasMatch())
                error = waitForItem(client, QStringLiteral("homeErrorLine"), words, mark);
        }
        QVERIFY2(error.rect.isValid(), qPrintable(client.observedLines().join(u'\n')));
        QVERIFY(!error.rest.contains(QLatin1Char('<')));
        // The failure record the diagnostics keep.
        QString record;
        QDirIterator found(home.path(QString()), { QStringLiteral("ky-connection-last-failure.json") },
                           QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        if (found.hasNext()) {
            QFile file(found.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            record = QString::fromUtf8(file.readAll());
        }
        QVERIFY2(record.contains(QLatin1String("\"SERVICE_NOT_RUNNING\"")),
                 qPrintable(record));
        display.run(QStringLiteral("import"), { "-window", "root", screenshotPath(QStringLiteral("home-error.png")) });
        // Nothing drawn since showed the native banner, and the road's words
        // stayed.
        const QStringList shown = client.observedLines().mid(beforeClicks).filter(QStringLiteral("\t[ITEM]\titem "));
        for (const QString &line : shown) {
            QVERIFY2(!line.contains(QLatin1String("Background service is not running"))
                         && !line.contains(QLatin1String("ErrorCode: 103")),
                     qPrintable(line));
        }
        const QStringList errorLines = shown.filter(QStringLiteral("\titem homeErrorLine "));
        QVERIFY(!errorLines.isEmpty());
        QVERIFY2(errorLines.last().contains(words), qPrintable(errorLines.join(u'\n')));
        QCOMPARE(client.terminate(), 0);
    }

    // As root, the road to a real tunnel: the stub provisions an OpenVPN
    // profile for Debian's OpenVPN server, the service prepares the owned
    // adapter and starts OpenVPN, all in namespaces of the run's own.
    // Connected, then stopped; the sign-out takes the imported profile along.
    void connectThroughTheLab()
    {
        if (const QString reason = TunnelLab::unavailableReason(); !reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        TunnelLab lab;
        if (const QString error = lab.start(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
        // The stubs listen on the client namespace's loopback.
        ClientBackend backend;
        QString error = QStringLiteral("cannot enter the client namespace");
        TestNetworkNamespace::runIn(lab.network.clientNamespace(), [&] { error = backend.start(); });
        if (!error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the backend stubs cannot start: ") + error);
        backend.answerAsAccount("lab@example.org", "tok-lab");
        backend.answerConnectRoad(lab.profile(), { { "node", "LAB01" }, { "country", "SG" }, { "protocol", "openvpn" },
                                               { "transport", "udp" }, { "endpoint", EndToEndNetwork::kPeerAddress },
                                               { "port", 1194 } });

        ClientHome home;
        ClientStore store(home);
        KeptSession kept(home);
        if (!kept.save(QStringLiteral("tok-lab"), QStringLiteral("lab@example.org")))
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the keyring does not answer (use scripts/run-tests.sh)"));
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile()).path()));
        {
            QSettings settings(home.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("KestrelYardV4/languagePreferenceV2"), QStringLiteral("zh"));
            settings.setValue(QStringLiteral("KestrelYardV4/mode"), QStringLiteral("udp"));
            settings.setValue(QStringLiteral("KestrelYardV4/trafficMode"), QStringLiteral("global"));
            settings.setValue(QStringLiteral("KestrelYardV4/country"), QStringLiteral("SG"));
            settings.setValue(QStringLiteral("KestrelYardV4/node"), QStringLiteral("LAB01"));
        }
        const QProcessEnvironment env = lab.clientEnvironment(observedOnDisplay(home, display));
        // `ip netns exec` becomes the client.
        ClientRun client(home, TunnelLab::ipProgram());
        client.setEnvironment(env);
        client.start(QStringList{ "netns", "exec", lab.network.clientNamespace(), lab.installation.driverPath() }
                     + backend.arguments());
        const std::optional<QRect> window = waitForWindow(display);
        QVERIFY2(window, qPrintable(client.standardError()));
        const QPoint origin = window->topLeft();
        // A failure keeps what the client logged, the requests it sent and
        // the tunnel's lifecycle beside the screenshot.
        const auto record = qScopeGuard([&] {
            display.run(QStringLiteral("import"), { "-window", "root", screenshotPath(QStringLiteral("lab.png")) });
            QFile log(screenshotPath(QStringLiteral("lab-observed.log")));
            if (!QTest::currentTestFailed() || !log.open(QIODevice::WriteOnly))
                return;
            log.write((client.observedLines().join(u'\n') + u'\n' + client.standardError() + u'\n'
                       + backend.requestLog() + QStringLiteral("\nlifecycle: ")
                       + openVpnLifecycleEvents(home.dataFolder()).join(u' '))
                          .toUtf8());
        });

        // A state of the main line; the connect may take the road's whole
        // 45 s, then a stop its own 5 s.
        const auto waitForState = [&](const QString &text, qsizetype from) {
            const QRegularExpression line(QStringLiteral("^item homeStateText .*text=%1$")
                                              .arg(QRegularExpression::escape(text)));
            return client.waitForObservedMatch(line, from, kLabStateWaitMs).hasMatch();
        };
        QVERIFY(waitForItem(client, QStringLiteral("homeConnectButton")).rect.isValid());
        qsizetype mark = client.observedCount();
        QVERIFY(clickItem(client, display, origin, QStringLiteral("homeConnectButton")));
        QVERIFY2(waitForState(QStringLiteral("已连接"), mark), qPrintable(client.observedLines().join(u'\n')));
        const QRegularExpressionMatch opened = client.waitForObservedMatch(
            QRegularExpression(QStringLiteral("Trying to connect to VPN, server id is ([0-9a-f-]{36})")), mark);
        QVERIFY(opened.hasMatch());
        const QString imported = opened.captured(1);
        QCOMPARE(store.defaultServerId(), imported);
        QCOMPARE(lab.tunLinks().size(), 1);
        display.run(QStringLiteral("import"), { "-window", "root", screenshotPath(QStringLiteral("home-connected.png")) });

        // The stop waits for the tunnel to be down.
        mark = client.observedCount();
        QVERIFY(clickItem(client, display, origin, QStringLiteral("homeConnectButton")));
        QVERIFY2(waitForState(QStringLiteral("已断开连接"), mark),
                 qPrintable(client.observedLines().mid(mark).join(u'\n')));
        QTRY_COMPARE_WITH_TIMEOUT(lab.tunLinks(), QStringList(), ClientHome::kWaitMs);

        // The sign-out removes the profile the account imported.
        QVERIFY2(signOutThroughSettings(client, display, origin), qPrintable(client.observedLines().join(u'\n')));
        QVERIFY(!store.serverIds().contains(imported));
        QCOMPARE(client.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestClientWindow)
#include "tst_clientwindow.moc"
