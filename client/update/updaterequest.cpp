/*
 * Builds the updater's requests, judges their replies and bounds the download time; since requests
 * leave redirects unfollowed, isExpectedReply sees a redirect's own status and target and refuses
 * it.
 */
#include "client/update/updaterequest.h"

#include "client/update/updatesources.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace corvel {

QNetworkRequest makeUpdateRequest(const QUrl &url, int transferTimeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kyUpdateUserAgent));
    return request;
}

bool isExpectedReply(const QNetworkReply *reply, const QUrl &expected)
{
    return reply->error() == QNetworkReply::NoError && reply->url() == expected
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
        && !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

int updateDownloadDeadlineMs(qint64 bytes)
{
    // A negative size counts as 0 and so gets the ten-minute minimum; the upper cap equals
    // maxInstallerBytes.
    const qint64 limited = std::clamp<qint64>(bytes, 0, 262144000);
    // Adding 65535 rounds up: 65537 bytes give 65602535 / 65536 = 1001 ms.
    const qint64 atSpeed = (limited * 1000 + 65535) / 65536;
    // 31457280 bytes need 480000 ms, which still gives 600000; the 262144000 cap gives 4000000 +
    // 120000, cut to 3600000.
    return int(std::clamp<qint64>(atSpeed + 120000, 600000, 3600000));
}

void UpdateTimings::qtSingleShot(int ms, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(ms, context, std::move(action));
}

} // namespace corvel
