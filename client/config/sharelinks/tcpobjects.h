/*
 * Holds the TCP transport's settings as plain values: TcpObject wraps a header, which in turn
 * holds a request and a response. The member initializers double as the baseline that toJson()
 * compares against, so editing one changes which values are left out of the JSON. Comparison is by
 * value at each level, which lets an enclosing object tell whether anything beneath it was
 * changed.
 */
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvel {

// The HTTP request that the TCP transport's disguise header imitates.
struct HttpRequestObject
{
    QString version = QStringLiteral("1.1");
    QString method = QStringLiteral("GET");
    QStringList path{QStringLiteral("/")};
    // Each name maps to a list of alternative values. The map is compared as a whole, so altering
    // one header makes the entire set count as changed.
    QMap<QString, QStringList> headers{
        {QStringLiteral("Host"), {QStringLiteral("www.bing.com"), QStringLiteral("www.wikipedia.org")}},
        {QStringLiteral("User-Agent"),
         {QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/53.0.2785.143 Safari/537.36"),
          QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, "
                         "like Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46")}},
        {QStringLiteral("Accept-Encoding"), {QStringLiteral("gzip, deflate")}},
        {QStringLiteral("Connection"), {QStringLiteral("keep-alive")}},
        {QStringLiteral("Pragma"), {QStringLiteral("no-cache")}},
    };

    // Compares every member, and list order matters: {"/", "/a"} and {"/a", "/"} are different
    // paths.
    bool operator==(const HttpRequestObject &) const = default;
    QJsonObject toJson() const;
};

// The HTTP response that the disguise imitates.
struct HttpResponseObject
{
    QString version = QStringLiteral("1.1");
    QString status = QStringLiteral("200");
    QString reason = QStringLiteral("OK");
    QMap<QString, QStringList> headers{
        {QStringLiteral("Content-Type"), {QStringLiteral("application/octet-stream"), QStringLiteral("video/mpeg")}},
        {QStringLiteral("Transfer-Encoding"), {QStringLiteral("chunked")}},
        {QStringLiteral("Connection"), {QStringLiteral("keep-alive")}},
        {QStringLiteral("Pragma"), {QStringLiteral("no-cache")}},
    };

    bool operator==(const HttpResponseObject &) const = default;
    QJsonObject toJson() const;
};

// The header of the TCP transport; its type is always written.
struct TcpHeaderObject
{
    QString type = QStringLiteral("none");
    HttpRequestObject request;
    HttpResponseObject response;

    bool operator==(const TcpHeaderObject &) const = default;
    QJsonObject toJson() const;
};

// Has no toJson() of its own; StreamSettingsObject wraps the header's JSON in an object under
// "header".
struct TcpObject
{
    TcpHeaderObject header;

    bool operator==(const TcpObject &) const = default;
};

} // namespace corvel
