/*
 * Gives the client one numbered list of failure codes that both C++ and Qt's meta-object system
 * can read. The enumeration lives in an inner namespace that carries the meta-object, and an alias
 * lifts it into corvel, so callers write corvel::ErrorCode. From there a code can become a message
 * through errorString, debug output through the stream operator, or the content of a QVariant
 * through the metatype declaration.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// Enough for the operator's declaration below; a source that streams a code has to include
// <QDebug> itself.
class QDebug;

namespace corvel {
namespace error_code_ns {
// Gives the namespace the meta-object that Q_ENUM_NS registers with, so this header has to go
// through moc.
Q_NAMESPACE

// The client's one error enumeration; the hundreds give the group.
enum ErrorCode {
    // The one code equal to zero: in a condition, the unscoped enumeration reads as true just for
    // a failure.
    NoError = 0,
    UnknownError = 100,
    InternalError = 101,
    NotImplementedError = 102,
    CorvelServiceNotRunning = 103,
    NotSupportedOnThisPlatform = 104,
    UnusableDnsServer = 105,
    ServerCheckFailed = 200,
    ServerPortAlreadyAllocatedError = 201,
    ServerContainerMissingError = 202,
    ServerDockerFailedError = 203,
    ServerCancelInstallation = 204,
    ServerUserNotInSudo = 205,
    ServerPacketManagerError = 206,
    ServerSudoPackageIsNotPreinstalled = 207,
    ServerUserDirectoryNotAccessible = 208,
    ServerUserNotAllowedInSudoers = 209,
    ServerUserPasswordRequired = 210,
    ServerDockerOnCgroupsV2 = 211,
    ServerCgroupMountpoint = 212,
    // The number decides the group, not the name: 213 belongs to the 200s although the "Server"
    // prefix is absent.
    DockerPullRateLimit = 213,
    ServerLinuxKernelTooOld = 214,
    XrayServerConfigInvalid = 215,
    XrayServerNoVlessClients = 216,
    XrayRealityKeysReadFailed = 217,
    ServerContainerRuntimeNotSupported = 218,
    ContainerRuntimeServiceNotRunning = 219,
    SshRequestDeniedError = 300,
    SshInterruptedError = 301,
    SshInternalError = 302,
    SshPrivateKeyError = 303,
    SshPrivateKeyFormatError = 304,
    SshTimeoutError = 305,
    SshScpFailureError = 400,
    OpenVpnConfigMissing = 500,
    OpenVpnManagementServerError = 501,
    OpenVpnProfileNotSupported = 502,
    OpenVpnExecutableMissing = 600,
    CorvelServiceConnectionFailed = 603,
    ExecutableMissing = 604,
    XrayExecutableMissing = 605,
    Tun2SockExecutableMissing = 606,
    OpenVpnAdaptersInUseError = 700,
    OpenVpnUnknownError = 701,
    OpenVpnTapAdapterError = 702,
    AddressPoolError = 703,
    OpenSslFailed = 800,
    XrayExecutableCrashed = 803,
    Tun2SockExecutableCrashed = 804,
    KyDataPlaneUnavailable = 805,
    ProxyEngineCannotCarry = 806,
    ImportInvalidConfigError = 900,
    ImportOpenConfigError = 901,
    NoInstalledContainersError = 902,
    ImportBackupFileUseRestoreInstead = 903,
    RestoreBackupInvalidError = 904,
    LegacyApiV1NotSupportedError = 905,
    LegacyContainerNotSupportedError = 906,
    AndroidError = 1000,
    ApiConfigDownloadError = 1100,
    ApiConfigAlreadyAdded = 1101,
    ApiConfigEmptyError = 1102,
    ApiConfigTimeoutError = 1103,
    ApiConfigSslError = 1104,
    ApiMissingAgwPublicKey = 1105,
    ApiConfigDecryptionError = 1106,
    ApiServicesMissingError = 1107,
    ApiConfigLimitError = 1108,
    ApiNotFoundError = 1109,
    // Numbers have gaps (1109 is followed by 1111), so walk the list through QMetaEnum instead of
    // counting up.
    ApiUpdateRequestError = 1111,
    ApiSubscriptionExpiredError = 1112,
    ApiPurchaseError = 1113,
    ApiSubscriptionNotActiveError = 1114,
    ApiNoPurchasedSubscriptionsError = 1115,
    ApiCaptchaRequiredError = 1117,
    ApiCaptchaInvalidError = 1118,
    ApiCaptchaRefreshError = 1119,
    ApiRateLimitError = 1120,
    ApiNoPurchasesToRestore = 1121,
    ApiPurchasePendingError = 1122,
    OpenError = 1200,
    ReadError = 1201,
    PermissionsError = 1202,
    UnspecifiedError = 1203,
    FatalError = 1204,
    AbortError = 1205,
    BillingCanceled = 1300,
    BillingError = 1301,
    BillingGooglePlayError = 1302,
    BillingUnavailable = 1303,
    SubscriptionAlreadyOwned = 1304,
    SubscriptionUnavailable = 1305,
    BillingNetworkError = 1306
};
// Has to follow the enumeration inside the same namespace; it lets QMetaEnum turn values into
// names.
Q_ENUM_NS(ErrorCode)
} // namespace error_code_ns

using ErrorCode = error_code_ns::ErrorCode;

// "ErrorCode: <n>. " followed by the code's message; codes without a message
// of their own and integers outside the enumeration read "Internal error".
QString errorString(ErrorCode code);

} // namespace corvel

// Declared globally, where argument-dependent lookup finds it through QDebug; the alias in corvel
// would not lead lookup to corvel, since the enumeration belongs to error_code_ns.
QDebug operator<<(QDebug debug, corvel::ErrorCode code);

// Must stand outside the namespaces and use the full name.
Q_DECLARE_METATYPE(corvel::ErrorCode)
