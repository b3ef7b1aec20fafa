/*
 * Decides which backend, website and payment origins the client uses in this run. product builds
 * them from the build settings, parseTestRun overlays loopback origins on those, and replaceForRun
 * makes such a set the one that current returns. A replacement has to come before its users read
 * current: the QML singleton here copies the texts once, when it is made.
 */
#include "client/account/origins/backendorigins.h"

#include <QHostAddress>

#include <optional>

namespace corvel {

namespace {

// Empty until replaceForRun is called, which is how current knows to use the build's origins.
std::optional<BackendOrigins> &replaced()
{
    static std::optional<BackendOrigins> origins;
    return origins;
}

QUrl httpsHost(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    return url;
}

// "https://" + loopback address + ":" + port, exactly.
bool parseLoopbackOrigin(const QString &text, QUrl *origin)
{
    const QUrl url(text, QUrl::StrictMode);
    // Only a numeric address parses; a host name, "localhost" included, gives a null address and
    // is refused without a lookup.
    const QHostAddress address(url.host());
    // port() is -1 when the text names none, so a port must be written out. A trailing "/" counts
    // as a path and fails too.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty()
        || url.port() < 1 || address.isNull() || !address.isLoopback() || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return false;
    *origin = url;
    return true;
}

} // namespace

BackendOrigins BackendOrigins::product()
{
    BackendOrigins origins;
    origins.api = QUrl(QStringLiteral(KY_API_ORIGIN)).adjusted(QUrl::StripTrailingSlash);
    origins.website = QUrl(QStringLiteral(KY_SITE_ORIGIN)).adjusted(QUrl::StripTrailingSlash);
    // The list order must be that of PaymentRole, and parseTestRun needs an entry for each role,
    // as it assigns by index.
    for (const QString &host : QStringLiteral(KY_PAYMENT_HOSTS).split(u','))
        origins.payments.append(httpsHost(host));
    return origins;
}

const BackendOrigins &BackendOrigins::current()
{
    static const BackendOrigins built = product();
    return replaced() ? *replaced() : built;
}

void BackendOrigins::replaceForRun(const BackendOrigins &origins)
{
    // References taken from current before the first replacement still point at the build's
    // origins.
    replaced() = origins;
}

bool BackendOrigins::parseTestRun(const QString &text, BackendOrigins *origins, QString *error)
{
    // Positions matter: 0 is the API, 1 the website, and the rest follow PaymentRole shifted by
    // two, so "script" at 5 becomes payments[3].
    static const QStringList roles { QStringLiteral("api"),      QStringLiteral("website"),
                                     QStringLiteral("invoice"),  QStringLiteral("checkout"),
                                     QStringLiteral("redirect"), QStringLiteral("script"),
                                     QStringLiteral("payments") };
    // Roles the text does not name keep the build's hosts.
    BackendOrigins parsed = product();
    QStringList seen;
    for (const QString &pair : text.split(u',')) {
        // Without "=" this is -1 and left(-1) returns the whole pair, so a bare "api" would pass
        // as a role; the at < 0 test below stops it.
        const qsizetype at = pair.indexOf(u'=');
        const QString role = pair.left(at);
        const int index = int(roles.indexOf(role));
        QUrl origin;
        if (at < 0 || index < 0 || seen.contains(role) || !parseLoopbackOrigin(pair.mid(at + 1), &origin)) {
            *error = QStringLiteral("not a role=https://loopback:port pair: %1").arg(pair.left(200));
            return false;
        }
        seen.append(role);
        if (index == 0)
            parsed.api = origin;
        else if (index == 1)
            parsed.website = origin;
        else
            parsed.payments[index - 2] = origin;
    }
    if (!seen.contains(QStringLiteral("api")) || !seen.contains(QStringLiteral("website"))) {
        *error = QStringLiteral("both the api and the website origin are needed");
        return false;
    }
    *origins = parsed;
    // The caller's origins are written only here, so a failed parse leaves them untouched.
    return true;
}

QString BackendOrigins::originText(const QUrl &origin)
{
    return origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

bool BackendOrigins::sameHostAndPort(const QUrl &url, const QUrl &origin)
{
    // A URL without a port takes the origin's: with an origin on 8443, a missing port matches and
    // an explicit 443 does not.
    return url.host() == origin.host() && url.port(defaultPort(origin)) == defaultPort(origin);
}

} // namespace corvel

#include <QJSEngine>
#include <QQmlEngine>

namespace corvel {

void registerBackendOriginsType()
{
    qmlRegisterSingletonType("KyBackendOrigins", 1, 0, "KyBackendOrigins", [](QQmlEngine *, QJSEngine *engine) {
        const BackendOrigins &origins = BackendOrigins::current();
        QJSValue value = engine->newObject();
        value.setProperty(QStringLiteral("api"), BackendOrigins::originText(origins.api));
        value.setProperty(QStringLiteral("website"), BackendOrigins::originText(origins.website));
        const QString dataControls = QStringLiteral(KY_PRIVACY_DATA_URL);
        // originText ends without "/", so the path can be appended directly.
        value.setProperty(QStringLiteral("privacyDataControls"),
                          dataControls.isEmpty() ? BackendOrigins::originText(origins.website) + "/privacy/"
                                                 : dataControls);
        return value;
    });
}

} // namespace corvel
