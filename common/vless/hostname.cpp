#include "common/vless/hostname.h"

#include <QHostAddress>
#include <QUrl>

namespace corvel {

namespace {

constexpr qsizetype kMaxInputLength = 254;
constexpr qsizetype kMaxNameLength = 253;
constexpr qsizetype kMaxLabelLength = 63;

bool isLdhLabel(QByteArrayView label)
{
    if (label.isEmpty() || label.size() > kMaxLabelLength)
        return false;
    if (label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool hasLetter(QByteArrayView label)
{
    for (char c : label) {
        if (c >= 'a' && c <= 'z')
            return true;
    }
    return false;
}

bool isDecimalText(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isHexNumberText(QByteArrayView text)
{
    if (!text.startsWith("0x"))
        return false;
    for (char c : text.sliced(2)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Four decimal parts from 0 to 255, none with a leading zero.
bool isCanonicalDottedQuad(QByteArrayView text)
{
    const QList<QByteArray> parts = text.toByteArray().split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &part : parts) {
        if (!isDecimalText(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0') || part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

bool isNonCanonicalIpv4Host(const QString &host)
{
    // Read as URL parsers read a host: full-width digits and other
    // compatibility forms become ASCII first.
    QByteArray name = QUrl::toAce(host).toLower();
    if (name.isEmpty())
        name = host.toLatin1().toLower();
    QByteArrayView lastLabel(name);
    if (lastLabel.endsWith('.'))
        lastLabel.chop(1);
    lastLabel = lastLabel.sliced(lastLabel.lastIndexOf('.') + 1);
    if (!isDecimalText(lastLabel) && !isHexNumberText(lastLabel))
        return false;
    return !isCanonicalDottedQuad(name);
}

QString normalizeHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > kMaxInputLength)
        return {};
    if (host.trimmed() != host)
        return {};
    if (!QHostAddress(host).isNull())
        return {};

    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);

    const QByteArray ace = QUrl::toAce(name).toLower();
    if (ace.isEmpty() || ace.size() > kMaxNameLength)
        return {};

    const QList<QByteArray> labels = ace.split('.');
    if (labels.size() < 2)
        return {};
    for (const QByteArray &label : labels) {
        if (!isLdhLabel(label))
            return {};
    }
    if (!hasLetter(labels.last()))
        return {};
    return QString::fromLatin1(ace);
}

} // namespace corvel
