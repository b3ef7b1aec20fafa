/*
 * Runs the built client as a separate process and judges it from outside, by its exit code, its
 * output, the lines it logs and the settings it leaves in its home. Each test makes a fresh
 * ClientHome, starts one or more ClientRun processes in it and waits for a start or an exit;
 * stored values are read once the client has ended. Runs that share one ClientHome meet as first
 * and later instance, which the single-instance tests rely on. A service, display or foreign
 * listener that cannot start is reported as an unavailable fixture, not as a failure of the
 * client.
 */
#include <QTest>

#include <unistd.h>

#include "support/clientprocess.h"
#include "support/virtualdisplay.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

namespace {

// Well formed, so a row that passes it and still expects the start-up to end must have another
// cause; the malformed counterpart is the text "not-a-nonce".
const QString kNonce = QStringLiteral("0123abcd-4567-89ab-cdef-0123456789ab");
// Settings key read back from the home after the client has ended, to see which language a start
// really stored.
const QString kLanguageKey = QStringLiteral("KestrelYardV4/languagePreferenceV2");
// This and the next three constants must match the client's log wording. Several checks demand
// that a text is absent, and those would pass unnoticed if the client's wording changed and the
// constant did not.
const QString kImporting = QStringLiteral("Importing the configuration given on the command line");
const QString kLoading = QStringLiteral("Loading the main window");
const QString kRaised = QStringLiteral("Another start of the client raises the main window");
const QString kLanguageRefused = QStringLiteral("Installer language could not be applied");

// How a commandLine row must end. EndsStartUp exits with 0 and, by its rows, never loads the
// window; Runs reaches the window and quits with 0 when asked; ParserExit ends in the option
// parser with 0 or 1, depending on the row's parserMessage.
enum class Outcome { EndsStartUp, Runs, ParserExit };

} // namespace

// Lets the enum travel through addColumn and QFETCH as a column value. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(Outcome)

class TestClientProcess : public QObject
{
    Q_OBJECT

private:
    // Builds the complete expected output, newline included, because the tests compare for
    // equality: one extra line from the client fails them. The argument goes in without quotes, so
    // the field is a JSON boolean and not a string.
    static QString serviceReadyLine(bool ready)
    {
        return QStringLiteral("{\"privateAcceptanceOnly\":true,\"pairedLocalServiceReady\":%1,"
                              "\"accountOrTunnelActions\":false}\n")
            .arg(ready ? "true" : "false");
    }

    // Polls until the path exists or kWaitMs has passed. It proves existence alone, which for a
    // socket means that it has been bound.
    static bool waitForFile(const QString &path)
    {
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        while (!deadline.hasExpired()) {
            if (QFile::exists(path))
                return true;
            // Waits in qWait rather than a plain sleep so that events keep being handled, those of
            // a running TestProcess among them.
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    // --- developer probes (test build) ---

    void serviceReadyWithoutService()
    {
        // No service is started in this fresh home, so the probe must answer false and exit with
        // 73; with a service the next test expects true and 0. Waiting for the exit first means
        // the output is complete when it is compared.
        ClientHome home;
        ClientRun probe(home, ky::test::buildPath("KY_CLIENT_BINARY"));
        probe.start({ "--ky-private-service-ready" });
        QCOMPARE(probe.waitForExit(), 73);
        QCOMPARE(probe.standardOutput(), serviceReadyLine(false));
    }

    // The real service in its console form, with the client beside it as its
    // peer check wants, both in an installation folder of the test's own.
    void serviceReadyWithService()
    {
        ClientHome home;
        const QString folder = home.path(QStringLiteral("install"));
        QVERIFY(QDir().mkpath(folder));
        // QFile::copy carries the permissions over, so the copied programs stay executable, and it
        // refuses to overwrite, which the fresh folder rules out.
        QVERIFY(QFile::copy(ky::test::buildPath("KY_SERVICE_BINARY"), folder + "/KestrelYard-service"));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_CLIENT_BINARY"), folder + "/KestrelYard"));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_CORE_LIBRARY"), folder + "/libKYCore.so"));

        ky::test::TestProcess service;
        // The service gets the same environment as the probe. Its socket then appears under
        // home.tmp(), where this test waits for it, and not in a place shared with another
        // service.
        service.setProcessEnvironment(home.environment());
        // Errors of the service show up in the test's own output, while its standard output is
        // dropped.
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.setStandardOutputFile(QProcess::nullDevice());
        service.start(folder + "/KestrelYard-service", { QStringLiteral("-e") });
        if (!service.waitForStarted(ClientHome::kWaitMs))
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("the service does not start: ") + service.errorString());
        // Declared after the process, so it runs before the process object is destroyed, and it
        // also runs when a failed QVERIFY returns early. SIGTERM gives the service kWaitMs to end
        // by itself before it is killed.
        const auto stopService = qScopeGuard([&service] {
            ::kill(pid_t(service.processId()), SIGTERM);
            if (!service.waitForFinished(ClientHome::kWaitMs))
                service.kill();
        });
        // waitForStarted tells only that the program runs. Without waiting for the socket the
        // probe could ask too early and report false.
        QVERIFY(waitForFile(home.tmp() + QStringLiteral("/kestrelyard/KestrelYardIpcInterface")));

        ClientRun probe(home, folder + "/KestrelYard");
        probe.start({ "--ky-private-service-ready" });
        QCOMPARE(probe.waitForExit(), 0);
        QCOMPARE(probe.standardOutput(), serviceReadyLine(true));
    }

    // The probe as an installer or support tool starts it: the program in
    // its folder, the browser plugin beside it or not, in a person's
    // desktop session or in none.
    void checkoutEnvironment_data()
    {
        // The three columns say whether a display is given, whether the plugin is copied beside
        // the program, and which status the probe must print. Without a display the plugin makes
        // no difference: both rows expect unsupported-host.
        QTest::addColumn<bool>("desktopSession");
        QTest::addColumn<bool>("pluginBeside");
        QTest::addColumn<QString>("status");

        QTest::newRow("no desktop session") << false << true << QStringLiteral("unsupported-host");
        QTest::newRow("no desktop session, no plugin") << false << false << QStringLiteral("unsupported-host");
        // The only row that needs a real plugin. Where none was built, nothing could be copied and
        // the status "available" could not be reached, so the row is left out.
        if (ky::test::hasBuildPath("KY_CHECKOUT_PLUGIN"))
            QTest::newRow("plugin beside the program") << true << true << QStringLiteral("available");
        QTest::newRow("no plugin beside the program") << true << false << QStringLiteral("runtime-missing");
    }

    void checkoutEnvironment()
    {
        // Builds one installation folder per row. The row "no desktop session" asks for the plugin
        // even where it was not built; the copy is then skipped, which leaves its expected status
        // unchanged.
        QFETCH(bool, desktopSession);
        QFETCH(bool, pluginBeside);
        QFETCH(QString, status);

        ClientHome home;
        const QString folder = home.path(QStringLiteral("install"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(ky::test::buildPath("KY_CLIENT_BINARY"), folder + "/KestrelYard"));
        // Built only where Qt WebEngine is.
        if (pluginBeside && ky::test::hasBuildPath("KY_CHECKOUT_PLUGIN"))
            QVERIFY(QFile::copy(ky::test::buildPath("KY_CHECKOUT_PLUGIN"), folder + "/ky-checkout-webengine.so"));
        QProcessEnvironment env = home.environment();
        // Both variables go, whatever home.environment() holds, or a session of the person running
        // the tests could turn the rows without a desktop into rows with one. DISPLAY comes back
        // only for the virtual display.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Declared outside the branch so that the display lives until the end of the test; inside
        // it, the X server would be gone before the probe starts.
        VirtualDisplay display;
        if (desktopSession) {
            if (!display.start())
                KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb does not start"));
            env.insert(QStringLiteral("DISPLAY"), display.display());
        }

        ClientRun probe(home, folder + "/KestrelYard");
        probe.setEnvironment(env);
        probe.start({ "--ky-private-checkout-environment" });
        QCOMPARE(probe.waitForExit(), 0);
        // An exact comparison again: the status is the only part that varies, and the exit code is
        // 0 even when checkout is not available.
        QCOMPARE(probe.standardOutput(),
                 QStringLiteral("{\"checkoutEnvironment\":\"%1\",\"accountOrPaymentActions\":false}\n").arg(status));
    }

    void probesAreUnknownElsewhere_data()
    {
        // Four rows: three probe options given to the product variant, and one given to the test
        // build in a form it must not accept.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");

        // Names are listed without dashes because the parser's message quotes them that way:
        // "--ky-private-service-ready" is passed, and "Unknown option 'ky-private-service-ready'."
        // is expected.
        for (const char *option : { "ky-private-service-ready", "ky-private-checkout-environment",
                                    "ky-private-owned-tap-cancel-prepare" }) {
            const QString text = QString::fromLatin1(option);
            QTest::addRow("product: %s", option) << ky::test::buildPath("KY_PRODUCT_VARIANT") << QStringList { "--" + text }
                                                 << text;
        }
        // The same option works in the service tests, where it is the sole argument. With "x"
        // behind it, it must fall through to the ordinary parser and be refused there.
        QTest::newRow("test build with a second argument")
            << ky::test::buildPath("KY_CLIENT_BINARY") << QStringList { "--ky-private-service-ready", "x" }
            << QStringLiteral("ky-private-service-ready");
    }

    void probesAreUnknownElsewhere()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);

        ClientHome home;
        ClientRun client(home, program);
        client.start(arguments);
        QCOMPARE(client.waitForExit(), 1);
        // No brace on standard output means that no JSON answer of a probe slipped out before the
        // refusal.
        QVERIFY(client.standardOutput().isEmpty() || !client.standardOutput().contains(u'{'));
        QVERIFY2(client.standardError().contains(QStringLiteral("Unknown option '%1'.").arg(option)),
                 qPrintable(client.standardError()));
    }

    // --- command line ---

    void commandLine_data()
    {
        // Each row gives the arguments, the way the client must end and what it must leave behind.
        // The logged texts must appear in the listed order, other lines may stand between them,
        // and the notLogged texts must not appear at all.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shellArguments"); // used instead when set
        QTest::addColumn<Outcome>("outcome");
        // Empty means that no language may be stored, since a missing setting reads back as an
        // empty string.
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<QStringList>("logged");    // in this order
        QTest::addColumn<QStringList>("notLogged");
        // Looked at for ParserExit alone. Empty stands for help and version, which expect exit
        // code 0 and the product name on standard output; a text expects exit code 1 and that text
        // on standard error.
        QTest::addColumn<QString>("parserMessage");

        const QString launch = QStringLiteral("--ky-installer-launch");
        const QString language = QStringLiteral("--ky-installer-language");
        const QString proof = QStringLiteral("--ky-update-proof");
        const QStringList none;

        QTest::newRow("plain start") << none << QString() << Outcome::Runs << QString() << QStringList { kLoading }
                                     << QStringList { kImporting } << QString();
        // The nonce is well formed, so the missing installer launch is what ends the start. The
        // language refusal must stay out of the log, which keeps this case apart from the language
        // rows that also exit with 0.
        QTest::newRow("update proof without installer launch")
            << QStringList { proof, kNonce } << QString() << Outcome::EndsStartUp << QString() << none
            << QStringList { kLoading, kLanguageRefused } << QString();
        // Here the installer launch is present and the proof is wrong, the reverse of the row
        // above. The next row has both right and must reach the window.
        QTest::newRow("malformed update proof")
            << QStringList { launch, proof, "not-a-nonce" } << QString() << Outcome::EndsStartUp << QString() << none
            << QStringList { kLoading } << QString();
        QTest::newRow("update proof with installer launch")
            << QStringList { launch, proof, kNonce } << QString() << Outcome::Runs << QString()
            << QStringList { kLoading } << none << QString();
        QTest::newRow("installer language fr")
            << QStringList { launch, language, "fr" } << QString() << Outcome::Runs << QStringLiteral("fr")
            << QStringList { kLoading } << QStringList { kLanguageRefused } << QString();
        // Differs from the row above in letter case alone: "fr" is stored, "FR" is refused, ends
        // the start and stores nothing.
        QTest::newRow("installer language FR")
            << QStringList { launch, language, "FR" } << QString() << Outcome::EndsStartUp << QString()
            << QStringList { kLanguageRefused } << QStringList { kLoading } << QString();
        QTest::newRow("installer language without launch")
            << QStringList { language, "fr" } << QString() << Outcome::EndsStartUp << QString()
            << QStringList { kLanguageRefused } << QStringList { kLoading } << QString();
        // An empty value is refused like a wrong one and not treated as if the option were absent;
        // a start without the option would go on to the window.
        QTest::newRow("empty installer language")
            << QStringList { launch, language, "" } << QString() << Outcome::EndsStartUp << QString()
            << QStringList { kLanguageRefused } << QStringList { kLoading } << QString();
        // 65536 one-byte characters, still below the 128 KiB that Linux allows for a single
        // argument, so the value reaches the client and the refusal is its own.
        QTest::newRow("64 KiB installer language")
            << QStringList { launch, language, QString(65536, u'f') } << QString() << Outcome::EndsStartUp << QString()
            << QStringList { kLanguageRefused } << QStringList { kLoading } << QString();
        // C++ turns \\377 into \377, which printf turns into the byte 0xFF. That byte occurs in no
        // valid UTF-8 text and a QString argument cannot carry it, hence the way through the
        // shell.
        QTest::newRow("installer language of invalid UTF-8")
            << none << QStringLiteral("--ky-installer-launch --ky-installer-language \"$(printf 'f\\377r')\"")
            << Outcome::EndsStartUp << QString() << QStringList { kLanguageRefused } << QStringList { kLoading }
            << QString();
        // The last value wins: "de" comes first, "fr" second, and "fr" is what must be stored.
        QTest::newRow("repeated installer language") << QStringList { launch, language, "de", language, "fr" }
                                                     << QString() << Outcome::Runs << QStringLiteral("fr")
                                                     << QStringList { kLoading } << none << QString();
        QTest::newRow("connect abc") << QStringList { "--connect", "abc" } << QString() << Outcome::Runs << QString()
                                     << QStringList { kLoading } << QStringList { "Server " } << QString();
        // The home is fresh and holds no server, so 5 matches none. The client must start all the
        // same, without a log line containing "Server ", just as for "abc" above.
        QTest::newRow("connect to a server that is not there")
            << QStringList { "--connect", "5" } << QString() << Outcome::Runs << QString()
            << QStringList { kLoading } << QStringList { "Server " } << QString();
        // At a first start an empty value counts as no import, and the window loads. Handed to a
        // running client, the same value is an error; see the "empty value" row further down.
        QTest::newRow("import nothing") << QStringList { "--import", "" } << QString() << Outcome::Runs << QString()
                                        << QStringList { kLoading } << QStringList { kImporting } << QString();
        QTest::newRow("import before the window")
            << QStringList { "--import", "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:443?type=tcp" }
            << QString() << Outcome::Runs << QString() << QStringList { kImporting, kLoading } << none << QString();
        // Shows that a long value is taken up before the window loads and that the client still
        // quits cleanly. Whether anything is stored is not looked at here;
        // commandLineImportIsStored does that for other values.
        QTest::newRow("import of 64 KiB") << QStringList { "--import", QString(65536, u'A') } << QString()
                                          << Outcome::Runs << QString() << QStringList { kImporting, kLoading } << none
                                          << QString();
        QTest::newRow("autostart") << QStringList { "--autostart" } << QString() << Outcome::Runs << QString()
                                   << QStringList { kLoading } << none << QString();
        QTest::newRow("unknown option") << QStringList { "--bogus" } << QString() << Outcome::ParserExit << QString()
                                        << none << QStringList { kLoading } << QStringLiteral("Unknown option 'bogus'.");
        QTest::newRow("missing value") << QStringList { "--import" } << QString() << Outcome::ParserExit << QString()
                                       << none << QStringList { kLoading }
                                       << QStringLiteral("Missing value after '--import'.");
        QTest::newRow("version") << QStringList { "--version" } << QString() << Outcome::ParserExit << QString()
                                 << none << QStringList { kLoading } << QString();
        QTest::newRow("help") << QStringList { "--help" } << QString() << Outcome::ParserExit << QString() << none
                              << QStringList { kLoading } << QString();
        // The counterpart to probesAreUnknownElsewhere: if the test build did not know the option,
        // the parser would exit with 1 and the window would never load.
        QTest::newRow("developer option is known here")
            << QStringList { "--ky-private-openvpn-udp-test" } << QString() << Outcome::Runs << QString()
            << QStringList { kLoading } << none << QString();
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, shellArguments);
        QFETCH(Outcome, outcome);
        QFETCH(QString, storedLanguage);
        QFETCH(QStringList, logged);
        QFETCH(QStringList, notLogged);
        QFETCH(QString, parserMessage);

        ClientHome home;
        ClientRun client(home);
        // The shell form starts with exec, which replaces the shell by the program in $0. The
        // process waited for and asked to quit is then the client itself, and the exit code is its
        // own.
        if (shellArguments.isEmpty())
            client.start(arguments);
        else
            client.startInShell(QStringLiteral("exec \"$0\" ") + shellArguments);

        switch (outcome) {
        // A refused start also exits with 0, so the exit code alone does not show the reason; the
        // log checks below do.
        case Outcome::EndsStartUp:
            QCOMPARE(client.waitForExit(), 0);
            break;
        case Outcome::ParserExit:
            // An error is reported on standard error with 1; help and version
            // go to standard output with 0.
            QCOMPARE(client.waitForExit(), parserMessage.isEmpty() ? 0 : 1);
            if (parserMessage.isEmpty())
                QVERIFY2(client.standardOutput().contains(QLatin1String("Kestrel Yard")), qPrintable(client.standardOutput()));
            else
                QVERIFY2(client.standardError().contains(parserMessage), qPrintable(client.standardError()));
            break;
        case Outcome::Runs:
            // The client must have reached its window before it is asked to quit; on failure the
            // message shows every line seen so far.
            QVERIFY2(client.waitForStart(), qPrintable(client.observedLines().join(u'\n')));
            // Quit as the session asks; whatever was stored before reads back.
            QCOMPARE(client.terminate(), 0);
            break;
        }
        // Starting at -1 accepts a first text at index 0. With kImporting at 3 and kLoading at 7
        // both steps pass; with 7 and 3 the second fails, since 3 is not greater than 7.
        int previous = -1;
        for (const QString &text : logged) {
            const int index = client.observedIndex(text);
            QVERIFY2(index > previous, qPrintable(text));
            previous = index;
        }
        // Checked once each branch above has seen the client end, so an unwanted line cannot still
        // arrive after the check.
        for (const QString &text : notLogged)
            QVERIFY2(!client.observed(text), qPrintable(text));
        QCOMPARE(home.storedValue(kLanguageKey).toString(), storedLanguage);
    }

    // A configuration given with --import is stored before the window loads;
    // anything that does not parse as one stores nothing, a backup included.
    void commandLineImportIsStored_data()
    {
        // The boolean says whether the server list exists afterwards, not what it contains.
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("stored");
        QTest::newRow("share link")
            << "vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@198.51.0.2:443?type=tcp&security=reality&sni=example.com"
               "&fp=chrome&pbk=abc&sid=ab12#Link"
            << true;
        QTest::newRow("nonsense") << "no configuration at all" << false;
        // The scheme alone is not enough: what follows it must parse as well, or nothing is
        // stored.
        QTest::newRow("broken key") << "vpn://!!!" << false;
        // Names the very settings the test reads afterwards. Were the backup restored, the server
        // list would exist and auto-connect would be on, and both final checks would fail.
        QTest::newRow("settings backup") << R"({"Servers/serversList":"[]","Conf/autoConnect":true})" << false;
    }

    void commandLineImportIsStored()
    {
        QFETCH(QString, data);
        QFETCH(bool, stored);
        ClientHome home;
        ClientRun client(home);
        client.start({ "--import", data });
        QVERIFY2(client.waitForStart(), qPrintable(client.observedLines().join(u'\n')));
        QCOMPARE(client.terminate(), 0);
        // The import line must come before the loading line for every row, so a value that turns
        // out to be no configuration is tried at the same point as a good one.
        const int importing = client.observedIndex(kImporting);
        QVERIFY(importing >= 0 && importing < client.observedIndex(kLoading));
        // isValid() asks whether the key was ever written. A rejected import must leave it
        // missing; even an empty list written there would count as stored.
        QCOMPARE(home.storedValue(QStringLiteral("Servers/serversList")).isValid(), stored);
        // The account surface turns auto-connect off at start; an import never turns it on.
        QVERIFY(!home.storedValue(QStringLiteral("Conf/autoConnect")).toBool());
    }

    // --- single instance ---

    void secondStartRaisesTheFirst()
    {
        // Both runs share one home and so one instance name. The first must have started before
        // the second begins, otherwise either could become the running instance.
        ClientHome home;
        ClientRun first(home);
        first.start({});
        QVERIFY(first.waitForStart());

        ClientRun second(home);
        second.start({});
        QCOMPARE(second.waitForExit(), 0);
        // A lower bound: a second start that ends sooner than 900 ms after its beginning fails the
        // test.
        QVERIFY(second.elapsedMs() >= 900);
        QVERIFY(second.observed(QStringLiteral("Kestrel Yard is already running")));
        QVERIFY(!second.observed(kLoading));
        // The raise is logged by the other process, possibly after the second start has exited, so
        // it is waited for instead of looked up once.
        QVERIFY(first.waitForObserved(kRaised));
        QCOMPARE(first.terminate(), 0);
    }

    // A later start hands its import to the running client, which imports
    // it as if given at its own start; the later start says in words whether
    // it was taken and exits 0 only when it was.
    void secondStartHandsItsImportToTheFirst_data()
    {
        // Three rows succeed, by argument, file and standard input, and three fail. The column
        // says holds a part of the message, expected on standard output for exit code 0 and on
        // standard error for 1.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("stored");

        const QString link = QStringLiteral("vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@198.51.0.2:443?type=tcp"
                                            "&security=reality&sni=example.com&fp=chrome&pbk=abc&sid=ab12#Later");
        QTest::newRow("share link") << QStringList { "--import", link } << QByteArray() << 0
                                    << "Kestrel Yard is already running; it imported the configuration." << true;
        // The test writes key.txt into the home with a link of its own, so the value has to be
        // read from the file before it can be imported.
        QTest::newRow("from a file") << QStringList { "--import", "@key.txt" } << QByteArray() << 0
                                     << "it imported the configuration." << true;
        // The link goes in through standard input with a newline at its end, as a shell would pipe
        // it; the newline must not spoil the import.
        QTest::newRow("from standard input") << QStringList { "--import", "-" } << link.toUtf8() + '\n' << 0
                                             << "it imported the configuration." << true;
        // This value is readable, so it reaches the running client and is rejected there. The two
        // rows below fail in the later start itself. The words "did not import" mark the
        // difference: the test expects the first client to log an import for this row and none for
        // the other two.
        QTest::newRow("nonsense") << QStringList { "--import", "no configuration at all" } << QByteArray() << 1
                                  << "Kestrel Yard is already running and did not import the configuration: " << false;
        QTest::newRow("unreadable file") << QStringList { "--import", "@missing.txt" } << QByteArray() << 1
                                         << "Kestrel Yard is already running. Nothing was imported: the file" << false;
        QTest::newRow("empty value") << QStringList { "--import", "" } << QByteArray() << 1
                                     << "Nothing was imported: the value is empty." << false;
    }

    void secondStartHandsItsImportToTheFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(bool, stored);

        ClientHome home;
        // Written for every row, though one row reads it, and closed before any client starts so
        // that the content is on disk by then.
        QFile key(home.home() + QStringLiteral("/key.txt"));
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@198.51.0.3:443?type=tcp#File\n");
        key.close();
        ClientRun first(home);
        first.start({});
        QVERIFY(first.waitForStart());

        ClientRun second(home);
        second.start(arguments);
        // Only the standard input row has something to write. Closing the channel afterwards gives
        // the client its end of input; without it, a reader that waits for the end would go on
        // waiting.
        if (!input.isEmpty()) {
            QVERIFY(second.writeInput(input));
            second.closeInput();
        }
        QCOMPARE(second.waitForExit(), exitCode);
        const QString said = exitCode == 0 ? second.standardOutput() : second.standardError();
        QVERIFY2(said.contains(says), qPrintable(second.standardOutput() + second.standardError()));
        // All failures share these words. For "nonsense" this adds a check, as its expected text
        // does not contain them.
        if (exitCode != 0)
            QVERIFY2(said.contains(QLatin1String("Nothing was imported")), qPrintable(said));
        QVERIFY(!second.observed(kLoading));
        // Holds for failed imports too: even when nothing could be read, the later start still
        // raises the running window.
        QVERIFY(first.waitForObserved(kRaised));
        // What could be read reached the running client's import.
        QCOMPARE(first.observed(kImporting), stored || says.contains(QLatin1String("did not import")));
        QCOMPARE(first.terminate(), 0);
        // Read after the first client has quit, as that is the process that does the storing; the
        // later start only hands the value over.
        QCOMPARE(home.storedValue(QStringLiteral("Servers/serversList")).isValid(), stored);
    }

    void socketOfAKilledClientIsReplaced()
    {
        ClientHome home;
        ClientRun first(home);
        first.start({});
        QVERIFY(first.waitForStart());
        // A hard kill leaves the client no chance to remove its socket. The check below makes sure
        // that the file is really left over, or the next start would prove nothing.
        first.killHard();
        QVERIFY(QFile::exists(home.instanceSocket()));

        ClientRun next(home);
        next.start({});
        // The leftover file has no listener behind it, so the next start must become the running
        // instance itself instead of exiting as a second one.
        QVERIFY(next.waitForStart());
        QCOMPARE(next.terminate(), 0);
    }

    void cleanupOnlyInTheFirstInstance()
    {
        ClientHome home;
        const QString marker = home.dataFolder() + QStringLiteral("/marker");
        QVERIFY(QDir().mkpath(home.dataFolder()));
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(marker).open(QIODevice::WriteOnly));

        ClientRun first(home);
        first.start({});
        QVERIFY(first.waitForStart());
        ClientRun second(home);
        // With a client running, the request counts as an ordinary second start: exit code 0,
        // window raised, and the marker in the data folder untouched.
        second.start({ "--cleanup" });
        QCOMPARE(second.waitForExit(), 0);
        QVERIFY(first.waitForObserved(kRaised));
        QVERIFY(QFile::exists(marker));
        QCOMPARE(first.terminate(), 0);

        // The first client has quit by now, so this start is the sole instance. The same option
        // then removes the marker and exits without loading the window.
        ClientRun alone(home);
        alone.start({ "--cleanup" });
        QCOMPARE(alone.waitForExit(), 0);
        QVERIFY(!alone.observed(kLoading));
        QVERIFY(!QFile::exists(marker));
    }

    // A listener of another user under the name neither stops this client
    // nor, connecting to it, raises its window.
    void anotherUserCountsForNothing()
    {
        // Both runuser and the change of owner below need root; any other user gets the case
        // reported as unavailable.
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("needs root to run a process as nobody"));
        ClientHome home;
        // nobody may reach its own folder only.
        QFile::setPermissions(home.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ExeOther);
        // The execute bit for others on the root folder lets nobody pass through to this folder by
        // its full path, without being able to list the root.
        const QString nobodyFolder = home.path(QStringLiteral("nobody"));
        QVERIFY(QDir().mkpath(nobodyFolder));
        QCOMPARE(ky::test::execute("chown", { "nobody", nobodyFolder }), 0);
        // The listener first binds here, in a folder it owns, since nobody has no right to create
        // files in the client's runtime folder. The later rename keeps the same socket file, so
        // connections under the new name still reach the listener.
        const QString nobodySocket = nobodyFolder + QStringLiteral("/listener");

        ky::test::TestProcess listener;
        listener.setProcessChannelMode(QProcess::ForwardedChannels);
        // The fork option keeps socat listening after the first connection, so the name goes on
        // answering however often the client tries it.
        listener.start(QStringLiteral("runuser"), { "-u", "nobody", "--", "socat",
                                                    "UNIX-LISTEN:" + nobodySocket + ",fork", "/dev/null" });
        if (!listener.waitForStarted(ClientHome::kWaitMs) || !waitForFile(nobodySocket))
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("runuser and socat cannot run a listener as nobody"));
        const auto stopListener = qScopeGuard([&listener] {
            ::kill(pid_t(listener.processId()), SIGTERM);
            if (!listener.waitForFinished(ClientHome::kWaitMs))
                listener.kill();
        });
        // The listener answers under the name, in the client's runtime folder.
        QVERIFY(QFile::rename(nobodySocket, home.instanceSocket()));

        ClientRun client(home);
        client.start({});
        // Reaching the window shows that the foreign answer was not taken for a running client;
        // otherwise this start would have exited as a second instance.
        QVERIFY(client.waitForStart());
        QVERIFY(client.observed(QStringLiteral("A process of another user answers under the instance name")));

        // Let nobody reach the client's own server, to see it refused.
        QFile::setPermissions(home.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ExeOther);
        // On Linux, connecting to a Unix socket needs write permission on the socket and search
        // permission on its folder. Without both, the system would turn the contact away and the
        // client's own refusal would never be exercised.
        QFile::setPermissions(home.instanceSocket(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                         | QFile::WriteOther);
        ky::test::TestProcess contact;
        // socat copies in one direction from /dev/null, so it connects, sends nothing and ends.
        // Its exit code 0 shows that the connection was made, which leaves the refusal to the
        // client.
        contact.start(QStringLiteral("runuser"),
                      { "-u", "nobody", "--", "socat", "-u", "/dev/null", "UNIX-CONNECT:" + home.instanceSocket() });
        QVERIFY(contact.waitForFinished(ClientHome::kWaitMs));
        QCOMPARE(contact.exitCode(), 0);
        QVERIFY(client.waitForObserved(QStringLiteral("A start of another user contacted the instance server")));
        // Looked up after the refusal has been logged, when the contact has been dealt with. The
        // client must also still be running and quit normally.
        QVERIFY(!client.observed(kRaised));
        QVERIFY(client.isRunning());
        QCOMPARE(client.terminate(), 0);
    }
};

// The guiless main creates no GUI application, so the test program needs no display of its own.
// The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClientProcess)
#include "tst_clientprocess.moc"
