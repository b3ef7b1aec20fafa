/*
 * Checks the client's command line in two steps: whether the arguments parse, and what the parsed
 * values then do. Each case builds its own ClientCommandLine for a product or a test build, calls
 * addOptions(), then parse(), and only after that asks for the import data, the connect index, the
 * help text or the effect of the hidden options. Refusals are seen as an error text, a false
 * return or a captured log line. Two things outlive a case, the stored settings and the current
 * backend origins, so both are put back before the rows that depend on them.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>

#include "client/account/origins/backendorigins.h"
#include "client/ui/clientcommandline.h"
#include "tests/support/logcapture.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/https/testcertificateauthority.h"

using corvel::BackendOrigins;
using corvel::ClientBuild;
using corvel::ClientCommandLine;

namespace {

// Accepted as it stands: 36 characters in groups of 8-4-4-4-12, without braces. The capitals at
// its end make the lower-case row below a different text.
const QString kNonce = QStringLiteral("0123abcd-4567-89ab-cdef-0123456789AB");
// Compared with whole log lines, not searched for within them, so a line that also quoted the
// refused value would not match.
const QString kCritical = QStringLiteral("critical: Installer language could not be applied");

// Puts a program name in front, since parse() takes a full argument list. Without it the first
// option would stand in the program's place. The list comes by value, so a row's own data stays as
// it was.
QStringList withProgram(QStringList arguments)
{
    arguments.prepend(QStringLiteral("KestrelYard"));
    return arguments;
}

} // namespace

class TestClientCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // QSettings objects made without arguments take their place from these two names, so they must
    // be set before the first one is made. The process id keeps runs at the same time out of each
    // other's settings.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("KyCommandLineTest"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestrel Yard %1").arg(QCoreApplication::applicationPid()));
    }

    // Qt Test calls this before every data row, too. Without it a language stored by one row could
    // satisfy, or spoil, the check of the next.
    void init()
    {
        QSettings().clear();
    }

    void cleanupTestCase()
    {
        QSettings settings;
        settings.clear();
        QFile::remove(settings.fileName());
    }

    // A key need not stand in the process list: "-" and "@FILE" read it.
    void importData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("standardInput");
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("warning"); // part of the warning; empty: none

        // The rows below add "\n" or "\r\n" to this key and expect it back bare, so a line end
        // left by an editor or a pipe does not become part of the data.
        const QByteArray key = "vpn://AAAAfHic";
        QTest::newRow("data on the command line") << "vpn://x" << QByteArray() << QByteArray() << "vpn://x" << "";
        QTest::newRow("standard input") << "-" << key + "\n" << QByteArray() << QString(key) << "";
        // FILE is a placeholder: the test puts the path of its temporary file there, and the @ in
        // front stays.
        QTest::newRow("file") << "@FILE" << QByteArray() << key + "\r\n" << QString(key) << "";
        QTest::newRow("empty standard input") << "-" << QByteArray() << QByteArray() << "" << "standard input is empty";
        // Three bytes, yet it counts as empty: blanks and line ends alone are no key.
        QTest::newRow("file of blanks") << "@FILE" << QByteArray() << QByteArray("\n \n") << "" << "is empty";
        QTest::newRow("missing file") << "@/nonexistent/ky-key" << QByteArray() << QByteArray() << ""
                                      << "cannot be read";
        // The path exists but is a folder, so checking for existence alone would not be enough to
        // give this warning.
        QTest::newRow("a folder") << "@/" << QByteArray() << QByteArray() << "" << "cannot be read";
        QTest::newRow("at sign alone") << "@" << QByteArray() << QByteArray() << "" << "cannot be read";
        // The limit is 1 << 20 = 1048576 bytes. One byte more, 1048577, gives no data at all
        // rather than the first 1048576 bytes.
        QTest::newRow("standard input over the limit")
            << "-" << QByteArray((1 << 20) + 1, 'k') << QByteArray() << "" << "more than 1048576 bytes";
        // Exactly 1048576 bytes still pass, and all of them must come back: the limit itself is
        // allowed.
        QTest::newRow("standard input at the limit")
            << "-" << QByteArray(1 << 20, 'k') << QByteArray() << QString(1 << 20, 'k') << "";
        QTest::newRow("file over the limit")
            << "@FILE" << QByteArray() << QByteArray((1 << 20) + 1, 'k') << "" << "more than 1048576 bytes";
    }

    void importData()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, standardInput);
        QFETCH(QByteArray, fileContent);
        QFETCH(QString, data);
        QFETCH(QString, warning);

        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(fileContent);
        file.close();
        // The match is case-sensitive, so values without the capitals FILE, such as the missing
        // path, go through unchanged.
        value.replace(QStringLiteral("FILE"), file.fileName());
        // Handed over unopened, and declared before the command line that keeps a pointer to it,
        // so it is destroyed after it.
        QBuffer input(&standardInput);

        ClientCommandLine commandLine(ClientBuild { false });
        commandLine.addOptions();
        commandLine.setStandardInput(&input);
        QVERIFY(commandLine.parse(withProgram({ QStringLiteral("--import"), value })));
        // Started only after parse(), so the lines checked below come from importData().
        LogCapture log;
        QCOMPARE(commandLine.importData(), data);
        // A row without a warning must log nothing whatever; for the others a part of the text is
        // enough, as the full line may name a path.
        if (warning.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
        else
            QVERIFY2(log.lines().join('\n').contains(warning), qPrintable(log.lines().join('\n')));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("acceptanceHooks");
        QTest::addColumn<QString>("error"); // empty: parsed

        const QStringList everyPublic = { "--autostart", "--cleanup", "--connect", "3", "--import", "vpn://x" };
        const QStringList installer = { "--ky-installer-launch", "--ky-installer-language", "fr", "--ky-update-proof",
                                        kNonce };
        const QStringList developer = { "--ky-private-nine-node-matrix", "--ky-private-openvpn-udp-test" };
        // Each row in this loop must give the same result in both builds. The suffix keeps the row
        // names apart: eight rows per build, sixteen in all.
        for (bool hooks : { false, true }) {
            const QByteArray build = hooks ? " (test build)" : " (product)";
            QTest::newRow("public options" + build) << everyPublic << hooks << QString();
            QTest::newRow("short forms" + build) << QStringList { "-a", "-c" } << hooks << QString();
            QTest::newRow("installer options" + build) << installer << hooks << QString();
            // The two error texts differ in form: a missing value is reported with the dashes of
            // the option, an unknown option without them.
            QTest::newRow("missing value" + build)
                << QStringList { "--connect" } << hooks << QStringLiteral("Missing value after '--connect'.");
            QTest::newRow("unknown option" + build)
                << QStringList { "--bogus" } << hooks << QStringLiteral("Unknown option 'bogus'.");
            // Probes are no options: alone they never reach the parser.
            for (const char *probe : { "ky-private-service-ready", "ky-private-checkout-environment",
                                       "ky-private-owned-tap-cancel-prepare" }) {
                // The extra "x" is what makes this a case for the parser: a probe's name followed
                // by something else has to fail like any unknown option, in the test build as
                // well.
                QTest::newRow(probe + build) << QStringList { QStringLiteral("--") + probe, "x" } << hooks
                                             << QStringLiteral("Unknown option '%1'.").arg(QLatin1String(probe));
            }
        }
        // From here on the build decides: the same option parses in the test build and is unknown
        // to the product.
        QTest::newRow("developer options (test build)") << developer << true << QString();
        QTest::newRow("developer option (product)")
            << QStringList { "--ky-private-openvpn-udp-test" } << false
            << QStringLiteral("Unknown option 'ky-private-openvpn-udp-test'.");
        QTest::newRow("matrix option (product)") << QStringList { "--ky-private-nine-node-matrix" } << false
                                                 << QStringLiteral("Unknown option 'ky-private-nine-node-matrix'.");
        // "x" is no valid origin, yet it parses. Parsing only asks for a value to be there; its
        // content is judged later, by applyHiddenOptions().
        QTest::newRow("backend origins (test build)") << QStringList { "--ky-private-backend-origins", "x" } << true
                                                      << QString();
        QTest::newRow("backend origins (product)")
            << QStringList { "--ky-private-backend-origins", "x" } << false
            << QStringLiteral("Unknown option 'ky-private-backend-origins'.");
        QTest::newRow("restore waits (test build)")
            << QStringList { "--ky-private-restore-delays", "45000,60000" } << true << QString();
        QTest::newRow("restore waits (product)")
            << QStringList { "--ky-private-restore-delays", "45000" } << false
            << QStringLiteral("Unknown option 'ky-private-restore-delays'.");
        QTest::newRow("backend authority (test build)")
            << QStringList { "--ky-private-backend-authority", "x" } << true << QString();
        QTest::newRow("backend authority (product)")
            << QStringList { "--ky-private-backend-authority", "x" } << false
            << QStringLiteral("Unknown option 'ky-private-backend-authority'.");
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, acceptanceHooks);
        QFETCH(QString, error);

        ClientCommandLine commandLine(ClientBuild { acceptanceHooks });
        commandLine.addOptions();
        // An empty error column stands for success, so parse() must return true exactly then, and
        // the error text must be empty as well.
        QCOMPARE(commandLine.parse(withProgram(arguments)), error.isEmpty());
        QCOMPARE(commandLine.errorText(), error);
    }

    void hiddenOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // What applyHiddenOptions() returns; false means that start-up is not to go on.
        QTest::addColumn<bool>("goesOn");
        // Empty when nothing may be stored: reading a key that is not set also gives an empty
        // string.
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<bool>("critical");

        const QString launch = QStringLiteral("--ky-installer-launch");
        const QString language = QStringLiteral("--ky-installer-language");
        const QString proof = QStringLiteral("--ky-update-proof");

        QTest::newRow("nothing hidden") << QStringList() << true << QString() << false;
        // A proof counts only together with the launch option. Its refusal does not log the
        // language line, so the last column stays false.
        QTest::newRow("proof without launch") << QStringList { proof, kNonce } << false << QString() << false;
        QTest::newRow("proof with launch") << QStringList { launch, proof, kNonce } << true << QString() << false;
        QTest::newRow("proof in lower case") << QStringList { launch, proof, kNonce.toLower() } << true << QString()
                                             << false;
        QTest::newRow("malformed proof") << QStringList { launch, proof, "0123abcd-4567-89ab-cdef" } << false
                                         << QString() << false;
        // A pattern that ends in "$" also matches before a final newline, so this row fails if the
        // check is loosened to one.
        QTest::newRow("proof with a newline") << QStringList { launch, proof, kNonce + "\n" } << false << QString()
                                              << false;
        // Braces are a common way to write such an id, but only the bare form is accepted here.
        QTest::newRow("proof with braces") << QStringList { launch, proof, "{" + kNonce + "}" } << false << QString()
                                           << false;
        // An option given with an empty value is not the same as an option left out: it is
        // checked, and refused.
        QTest::newRow("empty proof") << QStringList { launch, proof, "" } << false << QString() << false;
        QTest::newRow("French") << QStringList { launch, language, "fr" } << true << "fr" << false;
        QTest::newRow("traditional Chinese") << QStringList { launch, language, "zh-Hant" } << true << "zh-Hant"
                                             << false;
        QTest::newRow("system") << QStringList { launch, language, "system" } << true << "system" << false;
        QTest::newRow("repeated language: the last") << QStringList { launch, language, "fr", language, "de" } << true
                                                     << "de" << false;
        // Language codes are compared by case: "fr" is stored, "FR" is refused and nothing is
        // written.
        QTest::newRow("capitals") << QStringList { launch, language, "FR" } << false << QString() << true;
        QTest::newRow("language without launch") << QStringList { language, "fr" } << false << QString() << true;
        QTest::newRow("empty language") << QStringList { launch, language, "" } << false << QString() << true;
        // 65536 characters must end in the same fixed line as a short bad value, without the value
        // in the log.
        QTest::newRow("64 KiB language") << QStringList { launch, language, QString(65536, u'f') } << false
                                         << QString() << true;
        // U+FFFD is what decoding leaves in place of bytes it cannot read, so a damaged argument
        // arrives looking like this.
        QTest::newRow("replacement character") << QStringList { launch, language, QString(QChar::ReplacementCharacter) }
                                               << false << QString() << true;
        // Both options lack the launch option here. The language alone would log the critical
        // line, as in the row "language without launch"; that it stays away shows the proof is
        // judged first and ends the work.
        QTest::newRow("bad proof before a good language")
            << QStringList { proof, kNonce, language, "fr" } << false << QString() << false;
    }

    void hiddenOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, goesOn);
        QFETCH(QString, storedLanguage);
        QFETCH(bool, critical);

        ClientCommandLine commandLine(ClientBuild { false });
        commandLine.addOptions();
        QVERIFY(commandLine.parse(withProgram(arguments)));
        LogCapture log;
        QCOMPARE(commandLine.applyHiddenOptions(), goesOn);
        QCOMPARE(log.lines().contains(kCritical), critical);
        // Checked for refused rows too: a value that is turned down must leave the settings empty,
        // as init() made them.
        QCOMPARE(QSettings().value(ClientCommandLine::kLanguagePreferenceKey).toString(), storedLanguage);
    }

    void backendOrigins_data()
    {
        QTest::addColumn<QString>("origins");
        QTest::addColumn<QString>("authority"); // "ca": the test's authority; "": none
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<QString>("api");
        // How many test authorities are in force afterwards; a refused row must leave none.
        QTest::addColumn<int>("trusted");
        // Expected as the api origin in every refused row: a refusal leaves the product's origins
        // whole.
        const QString product = BackendOrigins::originText(BackendOrigins::product().api);
        const QString loopback = QStringLiteral("api=https://127.0.0.1:4431,website=https://127.0.0.1:4432");
        QTest::newRow("loopback origins") << loopback << QString() << true << "https://127.0.0.1:4431" << 0;
        // The website origin is fine here, but one origin on a foreign host is enough to refuse
        // both.
        QTest::newRow("another host") << "api=https://192.0.2.7:4431,website=https://127.0.0.1:4432" << QString()
                                      << false << product << 0;
        QTest::newRow("api alone") << "api=https://127.0.0.1:4431" << QString() << false << product << 0;
        QTest::newRow("with their authority") << loopback << "ca" << true << "https://127.0.0.1:4431" << 1;
        // An authority is accepted only along with origins; by itself it is refused even though
        // its file is good.
        QTest::newRow("authority alone") << QString() << "ca" << false << product << 0;
        QTest::newRow("authority file missing") << loopback << "missing.pem" << false << product << 0;
        // The file exists and can be read, but holds a private key where a certificate is wanted.
        QTest::newRow("authority file no certificate") << loopback << "key" << false << product << 0;
    }

    // The test build's origins for one run, and the authority their stubs
    // are signed by: applied only when well formed; anything else ends
    // start-up with a critical line.
    void backendOrigins()
    {
        QFETCH(QString, origins);
        QFETCH(QString, authority);
        QFETCH(bool, goesOn);
        QFETCH(QString, api);
        QFETCH(int, trusted);
        TestCertificateAuthority ca;
        if (const QString error = ca.create(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        QStringList arguments;
        QString issueError;
        if (!origins.isEmpty())
            arguments << "--ky-private-backend-origins" << origins;
        if (authority == QLatin1String("ca"))
            arguments << "--ky-private-backend-authority" << ca.certificateFile();
        else if (authority == QLatin1String("key"))
            arguments << "--ky-private-backend-authority" << ca.issueLoopback(&issueError).keyFile;
        else if (!authority.isEmpty())
            arguments << "--ky-private-backend-authority" << authority;
        // The origins belong to the whole process. A failed check returns at once and skips the
        // reset at the end, so each row also starts with one.
        BackendOrigins::replaceForRun(BackendOrigins::product());
        ClientCommandLine commandLine(ClientBuild { true });
        commandLine.addOptions();
        QVERIFY(commandLine.parse(withProgram(arguments)));
        LogCapture log;
        QCOMPARE(commandLine.applyHiddenOptions(), goesOn);
        const QStringList lines = log.lines();
        // Compared by its beginning, as the reason follows in the same line. It must be there when
        // start-up ends and must be absent when it goes on.
        QCOMPARE(std::any_of(lines.begin(), lines.end(),
                             [](const QString &line) {
                                 return line.startsWith(QLatin1String("critical: Backend origins could not be applied"));
                             }),
                 !goesOn);
        QCOMPARE(BackendOrigins::originText(BackendOrigins::current().api), api);
        QCOMPARE(BackendOrigins::current().testAuthorities.size(), trusted);
        // The count alone would not show whose certificate was taken, so the content is compared
        // as well.
        if (trusted > 0)
            QCOMPARE(BackendOrigins::current().testAuthorities, ca.certificates());
        BackendOrigins::replaceForRun(BackendOrigins::product());
    }

    void connectIndex_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // No row passes -100 itself, so it can stand for an empty optional in the table.
        QTest::addColumn<int>("index"); // -100: none

        QTest::newRow("absent") << QStringList() << -100;
        QTest::newRow("number") << QStringList { "--connect", "5" } << 5;
        QTest::newRow("not a number") << QStringList { "--connect", "abc" } << -100;
        QTest::newRow("empty") << QStringList { "--connect", "" } << -100;
        // 99999999999 is above 2147483647, the largest 32-bit int. It must count as no index, not
        // wrap round to some other server.
        QTest::newRow("too large") << QStringList { "--connect", "99999999999" } << -100;
        QTest::newRow("repeated: the last") << QStringList { "--connect", "1", "--connect", "2" } << 2;
        QTest::newRow("64 KiB") << QStringList { "--connect", QString(65536, u'7') } << -100;
    }

    void connectIndex()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, index);

        ClientCommandLine commandLine(ClientBuild { false });
        commandLine.addOptions();
        QVERIFY(commandLine.parse(withProgram(arguments)));
        const std::optional<int> parsed = commandLine.connectIndex();
        // An absent option and an unusable value look the same to the caller: both give an empty
        // optional.
        QCOMPARE(parsed.value_or(-100), index);
    }

    void helpShowsOnlyThePublicOptions()
    {
        // The test build is chosen on purpose: it knows the most private options, so it is the one
        // where a forgotten hidden flag would show in the help.
        ClientCommandLine commandLine(ClientBuild { true });
        commandLine.addOptions();
        QVERIFY(commandLine.parse(withProgram({})));
        const QString help = commandLine.helpText();
        for (const char *shown : { "System autostart", "Cleanup logs", "Connect to server by index on startup",
                                   "Import configuration from data string", "Kestrel Yard" })
            QVERIFY2(help.contains(QLatin1String(shown)), shown);
        // The usage line names the program, whose path may hold anything.
        QVERIFY(!help.contains(QLatin1String("--ky-")));
    }
};

QTEST_GUILESS_MAIN(TestClientCommandLine)
#include "tst_clientcommandline.moc"
