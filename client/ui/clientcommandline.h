#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

#include "client/ui/clientbuild.h"
#include "client/ui/importargument.h"

namespace corvel {

// The client's command line: the public options, the installer's and the
// updater's hidden ones, and (in a build with acceptance hooks only) the
// developer's. Unknown options, missing values, help and version get the
// parser's standard handling.
class ClientCommandLine
{
public:
    static inline const QString kLanguagePreferenceKey = QStringLiteral("KestrelYardV4/languagePreferenceV2");
    static inline const QString kNineNodeMatrixOption = QStringLiteral("ky-private-nine-node-matrix");
    static inline const QString kOpenVpnUdpTestOption = QStringLiteral("ky-private-openvpn-udp-test");
    static inline const QString kBackendOriginsOption = QStringLiteral("ky-private-backend-origins");
    static inline const QString kBackendAuthorityOption = QStringLiteral("ky-private-backend-authority");
    // The waits (milliseconds, comma-separated) between the window's tries to
    // restore a connection under a kept block, for a test that drives it.
    static inline const QString kRestoreDelaysOption = QStringLiteral("ky-private-restore-delays");

    explicit ClientCommandLine(const ClientBuild &build);

    // Registers every option the build knows; once, before parsing.
    void addOptions();
    // Standard handling: on an error, help or version the process prints and exits.
    void process(const QStringList &arguments);
    // The same without leaving the process; false on an error (see errorText).
    bool parse(const QStringList &arguments);
    QString errorText() const { return m_parser.errorText(); }
    QString helpText() const { return m_parser.helpText(); }

    bool autostart() const { return m_parser.isSet(m_autostart); }
    bool cleanup() const { return m_parser.isSet(m_cleanup); }
    // The server index to connect to; nothing when absent or not a number.
    std::optional<int> connectIndex() const;
    bool importRequested() const { return m_parser.isSet(m_import); }
    // The data to import: the option's text, standard input for "-", a
    // file's content for "@FILE"; with the reason when it cannot be read.
    // Reads its source at every call: standard input can be read once.
    ImportArgument importArgument() const;
    // The same, empty when absent or unreadable (logged).
    QString importData() const;
    // Where the data of "-" comes from; standard input unless a test says.
    void setStandardInput(QIODevice *input) { m_standardInput = input; }
    bool installerLaunch() const { return m_parser.isSet(m_installerLaunch); }
    bool nineNodeMatrix() const;

    // Checks the update proof, applies the installer's language and, in a
    // build with acceptance hooks, a test run's backend origins and the
    // authority their stubs are signed by. False when start-up must end here:
    // a proof without the installer's launch or with a malformed nonce, a
    // language, origins or an authority that cannot be applied (logged).
    bool applyHiddenOptions();

    static bool isUpdateProofNonce(const QString &nonce);
    static bool isInstallerLanguage(const QString &language);

private:
    bool applyInstallerLanguage();
    bool applyBackendOrigins();

    const ClientBuild m_build;
    QCommandLineParser m_parser;
    const QCommandLineOption m_autostart;
    const QCommandLineOption m_cleanup;
    const QCommandLineOption m_connect;
    const QCommandLineOption m_import;
    QCommandLineOption m_nineNodeMatrix;
    QCommandLineOption m_openVpnUdpTest;
    QCommandLineOption m_backendOrigins;
    QCommandLineOption m_backendAuthority;
    QCommandLineOption m_restoreDelays;
    QCommandLineOption m_installerLaunch;
    QCommandLineOption m_installerLanguage;
    QCommandLineOption m_updateProof;
    QIODevice *m_standardInput = nullptr;
};

} // namespace corvel
