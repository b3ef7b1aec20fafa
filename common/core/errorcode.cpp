/*
 * Turns an error code into the text a user reads and into a form for the log. errorString puts the
 * code's number in front of the message from messageOf, and the QDebug operator wraps that same
 * string, so a log line and a shown message can be matched by number. The texts are translated on
 * each call, so a string kept by a caller stays in the language that was active when it was made.
 * A code without a message of its own still shows its number, followed by a general text.
 */
#include "common/core/errorcode.h"

#include <QDebug>

namespace corvel {

namespace {

// Knows only the code, so no text can name the port, file or server concerned; a caller that has
// such details must report them itself. The English literals are also the translation keys: after
// an edit the old translation is no longer found until the catalogue is updated.
QString messageOf(ErrorCode code)
{
    switch (code) {
    // Success has a text as well, so an empty string from errorString is no test for it.
    case ErrorCode::NoError: return QObject::tr("No error");
    case ErrorCode::UnknownError: return QObject::tr("Unknown error");
    case ErrorCode::NotImplementedError: return QObject::tr("Function not implemented");
    case ErrorCode::CorvelServiceNotRunning: return QObject::tr("Background service is not running");
    case ErrorCode::NotSupportedOnThisPlatform: return QObject::tr("The selected protocol is not supported on the current platform");
    case ErrorCode::UnusableDnsServer: return QObject::tr("A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings");
    case ErrorCode::ServerCheckFailed: return QObject::tr("Server check failed");
    case ErrorCode::ServerPortAlreadyAllocatedError: return QObject::tr("Server port already used. Check for another software");
    case ErrorCode::ServerContainerMissingError: return QObject::tr("Server error: Docker container missing");
    case ErrorCode::ServerDockerFailedError: return QObject::tr("Server error: Docker failed");
    case ErrorCode::ServerCancelInstallation: return QObject::tr("Installation canceled by user");
    case ErrorCode::ServerUserNotInSudo: return QObject::tr("The user is not a member of the sudo group");
    case ErrorCode::ServerPacketManagerError: return QObject::tr("Server error: Package manager error");
    case ErrorCode::ServerSudoPackageIsNotPreinstalled: return QObject::tr("The sudo package is not pre-installed on the server");
    case ErrorCode::ServerUserDirectoryNotAccessible: return QObject::tr("The server user's home directory is not accessible");
    case ErrorCode::ServerUserNotAllowedInSudoers: return QObject::tr("Action not allowed in sudoers");
    case ErrorCode::ServerUserPasswordRequired: return QObject::tr("The user's password is required");
    case ErrorCode::ServerDockerOnCgroupsV2: return QObject::tr("Docker error: runc doesn't work on cgroups v2");
    case ErrorCode::ServerCgroupMountpoint: return QObject::tr("Server error: cgroup mountpoint does not exist");
    case ErrorCode::DockerPullRateLimit: return QObject::tr("Docker error: The pull rate limit has been reached");
    case ErrorCode::ServerLinuxKernelTooOld: return QObject::tr("Server error: Linux kernel is too old");
    case ErrorCode::XrayServerConfigInvalid: return QObject::tr("Server error: invalid or unreadable XRay server configuration");
    case ErrorCode::XrayServerNoVlessClients: return QObject::tr("Server error: XRay server has no VLESS clients");
    case ErrorCode::XrayRealityKeysReadFailed: return QObject::tr("Server error: failed to read XRay Reality keys from the server");
    // The newline and the space after it belong to the translation key, here and in the next text,
    // so removing either one loses the existing translation.
    case ErrorCode::ServerContainerRuntimeNotSupported: return QObject::tr("Server error: The default container runtime available for installation on this server is not supported.\n Install Docker Engine on the server manually and try again.");
    case ErrorCode::ContainerRuntimeServiceNotRunning: return QObject::tr("Container runtime error: The container runtime service is not running.\n Check the container runtime service on the server, or wait about a minute and try again.");
    case ErrorCode::SshRequestDeniedError: return QObject::tr("SSH request was denied");
    case ErrorCode::SshInterruptedError: return QObject::tr("SSH request was interrupted");
    case ErrorCode::SshInternalError: return QObject::tr("SSH internal error");
    // One text for two causes, a bad key or a wrong passphrase; an unsupported key format has its
    // own code next.
    case ErrorCode::SshPrivateKeyError: return QObject::tr("Invalid private key or invalid passphrase entered");
    case ErrorCode::SshPrivateKeyFormatError: return QObject::tr("The selected private key format is not supported, use openssh ED25519 key types or PEM key types");
    case ErrorCode::SshTimeoutError: return QObject::tr("Timeout connecting to server");
    case ErrorCode::SshScpFailureError: return QObject::tr("SCP error: Generic failure");
    case ErrorCode::OpenVpnConfigMissing: return QObject::tr("OpenVPN config missing");
    case ErrorCode::OpenVpnManagementServerError: return QObject::tr("OpenVPN management server error");
    case ErrorCode::OpenVpnProfileNotSupported: return QObject::tr("This OpenVPN profile is not supported");
    case ErrorCode::OpenVpnExecutableMissing: return QObject::tr("OpenVPN executable missing");
    case ErrorCode::CorvelServiceConnectionFailed: return QObject::tr("KYVPN connection service error");
    case ErrorCode::OpenVpnAdaptersInUseError: return QObject::tr("Can't connect: another VPN connection is active");
    case ErrorCode::OpenVpnTapAdapterError: return QObject::tr("Can't setup OpenVPN TAP network adapter");
    case ErrorCode::AddressPoolError: return QObject::tr("VPN pool error: no available addresses");
    case ErrorCode::OpenSslFailed: return QObject::tr("OpenSSL failed");
    case ErrorCode::KyDataPlaneUnavailable: return QObject::tr("The VPN route could not reach the Internet. Try another node.");
    case ErrorCode::ProxyEngineCannotCarry: return QObject::tr("This build's proxy engine cannot carry a setting of this server");
    case ErrorCode::ImportInvalidConfigError: return QObject::tr("The config does not contain any containers and credentials for connecting to the server");
    case ErrorCode::ImportOpenConfigError: return QObject::tr("Unable to open config file");
    case ErrorCode::NoInstalledContainersError: return QObject::tr("VPN Protocols is not installed.\n Please install VPN container at first");
    // The quoted 'Restore from backup' points the user to another command, so its wording, and its
    // translation, have to agree with that command's label.
    case ErrorCode::ImportBackupFileUseRestoreInstead: return QObject::tr("Backup files cannot be imported here. Use 'Restore from backup' instead.");
    case ErrorCode::RestoreBackupInvalidError: return QObject::tr("Backup file is corrupted or has invalid format");
    case ErrorCode::LegacyApiV1NotSupportedError: return QObject::tr("This legacy subscription format is no longer supported");
    case ErrorCode::LegacyContainerNotSupportedError: return QObject::tr("This protocol is no longer supported. Please select another protocol or remove this container from the server settings.");
    case ErrorCode::AndroidError: return QObject::tr("VPN connection error");
    // ApiNotFoundError below has the same text, so only the number before the message tells the
    // two apart.
    case ErrorCode::ApiConfigDownloadError: return QObject::tr("Error when retrieving configuration from API");
    case ErrorCode::ApiConfigAlreadyAdded: return QObject::tr("This config has already been added to the application");
    case ErrorCode::ApiConfigEmptyError: return QObject::tr("In the response from the server, an empty config was received");
    case ErrorCode::ApiConfigTimeoutError: return QObject::tr("Server response timeout on api request");
    case ErrorCode::ApiConfigSslError: return QObject::tr("SSL error occurred");
    case ErrorCode::ApiMissingAgwPublicKey: return QObject::tr("Missing AGW public key");
    case ErrorCode::ApiConfigDecryptionError: return QObject::tr("Failed to decrypt response payload");
    case ErrorCode::ApiServicesMissingError: return QObject::tr("Missing list of available services");
    case ErrorCode::ApiConfigLimitError: return QObject::tr("The limit of allowed configurations per subscription has been exceeded");
    case ErrorCode::ApiNotFoundError: return QObject::tr("Error when retrieving configuration from API");
    // The text asks the user to update the application; it does not report an update that failed,
    // as the code's name might suggest.
    case ErrorCode::ApiUpdateRequestError: return QObject::tr("Please update the application to use this feature");
    case ErrorCode::ApiSubscriptionExpiredError: return QObject::tr("Your Kestrel Yard subscription has expired.\nOpen Plans and renewal to view available plans.");
    case ErrorCode::ApiPurchaseError: return QObject::tr("Unable to process purchase");
    case ErrorCode::ApiSubscriptionNotActiveError: return QObject::tr("No active subscription found");
    case ErrorCode::ApiNoPurchasedSubscriptionsError: return QObject::tr("No purchased subscriptions found. Please purchase a subscription first");
    case ErrorCode::ApiCaptchaRequiredError: return QObject::tr("CAPTCHA verification is required");
    case ErrorCode::ApiCaptchaInvalidError: return QObject::tr("CAPTCHA was incorrect. Please try again");
    case ErrorCode::ApiCaptchaRefreshError: return QObject::tr("CAPTCHA refreshed. Please try again");
    case ErrorCode::ApiRateLimitError: return QObject::tr("Too many requests. Please try again later");
    // Differs from ApiNoPurchasedSubscriptionsError in its advice: that one suggests buying, this
    // one checking the signed-in account first.
    case ErrorCode::ApiNoPurchasesToRestore: return QObject::tr("No purchases to restore. If you have an active subscription, make sure you're signed in with the same account used for the purchase.");
    case ErrorCode::ApiPurchasePendingError: return QObject::tr("Your payment is pending confirmation. Please complete the payment and then restore your subscription.");
    // These six names match values of QFileDevice::FileError, but not all of its values have a
    // case; a write error, for example, has no text of its own in this switch.
    case ErrorCode::OpenError: return QObject::tr("QFile error: The file could not be opened");
    case ErrorCode::ReadError: return QObject::tr("QFile error: An error occurred when reading from the file");
    case ErrorCode::PermissionsError: return QObject::tr("QFile error: The file could not be accessed");
    case ErrorCode::UnspecifiedError: return QObject::tr("QFile error: An unspecified error occurred");
    case ErrorCode::FatalError: return QObject::tr("QFile error: A fatal error occurred");
    case ErrorCode::AbortError: return QObject::tr("QFile error: The operation was aborted");
    case ErrorCode::BillingCanceled: return QObject::tr("Transaction was canceled by the user");
    case ErrorCode::BillingError: return QObject::tr("Billing error");
    case ErrorCode::BillingGooglePlayError: return QObject::tr("Internal Google Play error, please try again later");
    case ErrorCode::BillingUnavailable: return QObject::tr("Billing is unavailable, please try again later");
    case ErrorCode::SubscriptionAlreadyOwned: return QObject::tr("You already own this subscription");
    case ErrorCode::SubscriptionUnavailable: return QObject::tr("The requested subscription is not available for purchase");
    case ErrorCode::BillingNetworkError: return QObject::tr("A network error occurred during the operation, please check the Internet connection");
    // Catches codes without a case and numbers cast to ErrorCode that match no enumerator. Because
    // of this branch the compiler's usual switch warning stays silent when a new code lacks a
    // text, so the text has to be remembered by hand.
    default: return QObject::tr("Internal error");
    }
}

} // namespace

QString errorString(ErrorCode code)
{
    // Only the prefix goes through arg(); the message is appended afterwards, so a percent sign in
    // it would not be taken for a placeholder. With no translation loaded, a code 7 without a case
    // would give "ErrorCode: 7. Internal error".
    return QObject::tr("ErrorCode: %1. ").arg(static_cast<int>(code)) + messageOf(code);
}

} // namespace corvel

QDebug operator<<(QDebug debug, corvel::ErrorCode code)
{
    // Restores the caller's stream settings on return, so that nospace() below does not run on
    // into what the caller prints next.
    QDebugStateSaver saver(debug);
    // QDebug quotes and escapes a QString unless the stream is set to noquote, so a message with
    // line breaks stays on one log line. The code 7 from above would read ErrorCode::7("ErrorCode:
    // 7. Internal error"), with the number twice.
    debug.nospace() << "ErrorCode::" << static_cast<int>(code) << "(" << corvel::errorString(code) << ")";
    return debug;
}
