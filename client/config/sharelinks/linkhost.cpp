#include "client/config/sharelinks/linkhost.h"

#include "common/vless/hostname.h"

#include <QHostAddress>
#include <QObject>

namespace corvel {

namespace {

// The host of a URL-form link as written (percent escapes decoded), found
// as the URL parser finds it: the authority follows "//" and ends at the
// first "/", "?" or "#"; the user information ends at its first "@"; the
// port follows the last ":" outside brackets.
QString hostAsWritten(const QString &link)
{
    const qsizetype slashes = link.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return {};
    const qsizetype begin = slashes + 2;
    qsizetype end = begin;
    while (end < link.size() && link.at(end) != u'/' && link.at(end) != u'?' && link.at(end) != u'#')
        ++end;
    QStringView authority = QStringView(link).sliced(begin, end - begin);
    if (const qsizetype at = authority.indexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0 && colon > authority.lastIndexOf(u']'))
        authority = authority.first(colon);
    return QUrl::fromPercentEncoding(authority.toUtf8());
}

QString refusalMessage(const QString &address)
{
    return QObject::tr("The server address \"%1\" is not written as four decimal numbers").arg(address);
}

} // namespace

bool isAcceptedLinkHost(const QUrl &url, const QString &link, QString &errorMessage)
{
    const QString written = hostAsWritten(link);
    if (!isAcceptedServerAddress(written, errorMessage))
        return false;
    // Whatever else the parser made of the text: an address it holds must be
    // the one the link writes.
    const QString parsed = url.host(QUrl::FullyDecoded);
    if (QHostAddress(parsed).protocol() == QAbstractSocket::IPv4Protocol
        && parsed != QString::fromLatin1(QUrl::toAce(written))) {
        errorMessage = refusalMessage(written);
        return false;
    }
    return true;
}

bool isAcceptedServerAddress(const QString &address, QString &errorMessage)
{
    if (!isNonCanonicalIpv4Host(address))
        return true;
    errorMessage = refusalMessage(address);
    return false;
}

} // namespace corvel
