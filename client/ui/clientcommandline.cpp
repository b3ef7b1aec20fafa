/*
 * Builds the client's option set, parses the arguments with one QCommandLineParser and turns the
 * results into typed answers or start-up effects. Options are created in the constructor,
 * registered by addOptions and readable only after process or parse, so the calls must come in
 * that order. The acceptance options are registered only when the build has the hooks, and the
 * code here that reads them tests the same flag first. applyHiddenOptions reaches beyond the
 * object: it stores the installer's language in the settings and replaces the backend origins for
 * the run.
 */
#include "client/ui/clientcommandline.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <cstdio>

#include "client/account/origins/backendorigins.h"
#include "client/base/clientidentity.h"
#include "common/core/startupconstants.h"
#include "common/vpnkey/payloadlimits.h"

namespace corvel {

namespace {

// Takes the option by value, so the flag is set on the copy that is returned and kept in the
// member. A hidden option still parses like the others; it is only left out of the help text.
QCommandLineOption hidden(QCommandLineOption option)
{
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

} // namespace

ClientCommandLine::ClientCommandLine(const ClientBuild &build)
    : m_build(build),
      m_autostart({ QStringLiteral("a"), QStringLiteral("autostart") }, QStringLiteral("System autostart")),
      m_cleanup({ QStringLiteral("c"), QStringLiteral("cleanup") }, QStringLiteral("Cleanup logs")),
      m_connect(QStringLiteral("connect"), QStringLiteral("Connect to server by index on startup"),
                QStringLiteral("index")),
      m_import(QStringLiteral("import"),
               QStringLiteral("Import configuration from data string, \"-\" (standard input) or \"@file\""),
               QStringLiteral("data")),
      m_nineNodeMatrix(hidden(QCommandLineOption(kNineNodeMatrixOption,
                                                 QStringLiteral("Private spare-computer acceptance driver")))),
      m_openVpnUdpTest(hidden(QCommandLineOption(kOpenVpnUdpTestOption,
                                                 QStringLiteral("Private OpenVPN UDP acceptance entry")))),
      m_backendOrigins(hidden(QCommandLineOption(kBackendOriginsOption,
                                                 QStringLiteral("Private loopback backend origins for this run"),
                                                 QStringLiteral("origins")))),
      m_backendAuthority(hidden(QCommandLineOption(kBackendAuthorityOption,
                                                   QStringLiteral("Private authority of this run's backend stubs"),
                                                   QStringLiteral("file")))),
      m_restoreDelays(hidden(QCommandLineOption(kRestoreDelaysOption,
                                                QStringLiteral("Private waits between restore tries"),
                                                QStringLiteral("milliseconds")))),
      m_installerLaunch(hidden(QCommandLineOption(
          installer_options::launch, QStringLiteral("Open the UI after installation without auto-connecting")))),
      m_installerLanguage(hidden(QCommandLineOption(installer_options::language,
                                                    QStringLiteral("Language selected by the installer"),
                                                    QStringLiteral("language")))),
      m_updateProof(hidden(QCommandLineOption(QStringLiteral("ky-update-proof"),
                                              QStringLiteral("Acknowledge a paired updater after the first UI frame"),
                                              QStringLiteral("nonce"))))
{
}

void ClientCommandLine::addOptions()
{
    m_parser.setApplicationDescription(client_identity::applicationName);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOptions({ m_autostart, m_cleanup, m_connect, m_import });
    // Without the hooks these names stay unknown to the parser, so passing one is an ordinary
    // unknown-option error: process ends the program and parse returns false.
    if (m_build.acceptanceHooks)
        m_parser.addOptions({ m_nineNodeMatrix, m_openVpnUdpTest, m_backendOrigins, m_backendAuthority,
                              m_restoreDelays });
    m_parser.addOptions({ m_installerLaunch, m_installerLanguage, m_updateProof });
}

void ClientCommandLine::process(const QStringList &arguments)
{
    m_parser.process(arguments);
}

bool ClientCommandLine::parse(const QStringList &arguments)
{
    return m_parser.parse(arguments);
}

std::optional<int> ClientCommandLine::connectIndex() const
{
    if (!m_parser.isSet(m_connect))
        return std::nullopt;
    bool ok = false;
    // The ok flag keeps bad text apart from a real 0: "3" gives 3, while "abc" or an empty value
    // gives no index. No range is checked here, so "-1" comes back as -1.
    const int index = m_parser.value(m_connect).toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}

ImportArgument ClientCommandLine::importArgument() const
{
    if (!m_parser.isSet(m_import))
        return {};
    // Declared outside the branch because input may point at it until readImportArgument has
    // returned.
    QFile standardInput;
    QIODevice *input = m_standardInput;
    if (!input) {
        // A failed open is logged and the run goes on, because the option's value may be plain
        // text or "@file", which do not come from standard input.
        if (!standardInput.open(stdin, QIODevice::ReadOnly))
            qWarning("Standard input cannot be opened");
        input = &standardInput;
    }
    return readImportArgument(m_parser.value(m_import), *input, PayloadLimits().maxInputBytes);
}

QString ClientCommandLine::importData() const
{
    const ImportArgument argument = importArgument();
    if (!argument.error.isEmpty())
        qWarning("Nothing imported from the command line: %s", qPrintable(argument.error));
    return argument.data;
}

bool ClientCommandLine::nineNodeMatrix() const
{
    // The build flag comes first because QCommandLineParser prints a warning when asked about an
    // option that was never added.
    return m_build.acceptanceHooks && m_parser.isSet(m_nineNodeMatrix);
}

// Accepts hex digits of either case grouped 8-4-4-4-12, which makes 36 characters with the
// hyphens; braces around them are refused. The repeated group in the pattern covers the three
// middle blocks.
bool ClientCommandLine::isUpdateProofNonce(const QString &nonce)
{
    // Anchored at the very end: "$" alone would also take a trailing newline.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Fa-f0-9]{8}(-[A-Fa-f0-9]{4}){3}-[A-Fa-f0-9]{12}")));
    return pattern.match(nonce).hasMatch();
}

bool ClientCommandLine::isInstallerLanguage(const QString &language)
{
    return installer_options::languages.contains(language);
}

// The order matters: the proof is checked before anything is written, so a refused proof leaves
// both the settings and the origins untouched. The language is stored before the origins are
// tried, so it stays stored even if the origins then end the start-up.
bool ClientCommandLine::applyHiddenOptions()
{
    // A proof counts only together with the installer's launch option. When the proof option is
    // absent, the whole check is skipped.
    if (m_parser.isSet(m_updateProof)
        && (!installerLaunch() || !isUpdateProofNonce(m_parser.value(m_updateProof))))
        return false;
    if (m_parser.isSet(m_installerLanguage) && !applyInstallerLanguage()) {
        qCritical("Installer language could not be applied");
        return false;
    }
    // Either option alone leads into applyBackendOrigins, so an authority given without origins is
    // refused there instead of being silently ignored.
    if (m_build.acceptanceHooks && (m_parser.isSet(m_backendOrigins) || m_parser.isSet(m_backendAuthority))
        && !applyBackendOrigins())
        return false;
    return true;
}

// Everything is gathered in a local object, and error takes the reason from the step that fails.
// replaceForRun is reached only while error is empty, so a reported failure leaves the origins in
// force as they were.
bool ClientCommandLine::applyBackendOrigins()
{
    BackendOrigins origins;
    QString error;
    if (!m_parser.isSet(m_backendOrigins)) {
        // The authority is trusted for the run's loopback stubs only.
        error = QStringLiteral("an authority needs the run's backend origins");
    } else if (BackendOrigins::parseTestRun(m_parser.value(m_backendOrigins), &origins, &error)
               && m_parser.isSet(m_backendAuthority)) {
        const QString file = m_parser.value(m_backendAuthority);
        // FixedString takes the path literally, so a "*" or "[" in a file name is not expanded as
        // a pattern. fromPath has no error result: a missing file and one without a PEM
        // certificate both give an empty list, which is why emptiness is tested next.
        origins.testAuthorities = QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (origins.testAuthorities.isEmpty())
            error = QStringLiteral("no certificate in %1").arg(file.left(200));
    }
    if (!error.isEmpty()) {
        qCritical("Backend origins could not be applied: %s", qPrintable(error));
        return false;
    }
    BackendOrigins::replaceForRun(origins);
    return true;
}

bool ClientCommandLine::applyInstallerLanguage()
{
    const QString language = m_parser.value(m_installerLanguage);
    // Both conditions are tested before the settings are touched, so a language outside the
    // installer's list is never stored.
    if (!installerLaunch() || !isInstallerLanguage(language))
        return false;
    // A default-constructed QSettings finds its store through the application and organization
    // names, so those must be set before this runs.
    QSettings preferences;
    preferences.setValue(kLanguagePreferenceKey, language);
    // setValue reports nothing by itself. sync writes the value out now and brings status up to
    // date, so a store that cannot be written makes this method return false.
    preferences.sync();
    return preferences.status() == QSettings::NoError;
}

} // namespace corvel
