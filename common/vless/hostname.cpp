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

} // namespace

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
