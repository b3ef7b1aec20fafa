#include "common/openvpn/openvpnprofilelines.h"

#include <QHostAddress>

namespace corvel {

namespace {

bool isCommentOrEmpty(QStringView line)
{
    return line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';');
}

QStringList splitAtBlanks(QStringView line)
{
    QStringList parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool blank = i == line.size() || line.at(i) == u' ' || line.at(i) == u'\t';
        if (blank && start >= 0) {
            parts.append(line.sliced(start, i - start).toString());
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return parts;
}

} // namespace

void walkOpenVpnProfileLines(QStringView text, const std::function<bool(const OpenVpnProfileLine &)> &visit)
{
    QString openBlock;
    qsizetype start = 0;
    int number = 0;
    while (start <= text.size()) {
        ++number;
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView raw = text.sliced(start, end - start);
        start = end + 1;
        const QStringView line = raw.trimmed();
        OpenVpnProfileLine entry;
        entry.text = line;
        entry.rawLength = raw.size();
        entry.number = number;
        const bool inConnection = openBlock == openVpnConnectionBlock;
        if (!openBlock.isEmpty() && line.size() == openBlock.size() + 3 && line.startsWith(u"</")
            && line.endsWith(u'>') && line.sliced(2, openBlock.size()) == openBlock) {
            entry.kind = OpenVpnProfileLine::Kind::BlockEnd;
            entry.name = openBlock;
            openBlock.clear();
        } else if (!openBlock.isEmpty() && !inConnection) {
            if (isCommentOrEmpty(line) && entry.rawLength <= maxOpenVpnProfileLineLength)
                continue;
            entry.kind = OpenVpnProfileLine::Kind::BlockLine;
            entry.name = openBlock;
        } else {
            if (isCommentOrEmpty(line) && entry.rawLength <= maxOpenVpnProfileLineLength)
                continue;
            const bool blockStart = !inConnection && line.size() > 2 && line.startsWith(u'<') && line.endsWith(u'>')
                                    && !line.contains(u' ') && !line.contains(u'\t') && line.at(1) != u'/';
            if (blockStart) {
                entry.kind = OpenVpnProfileLine::Kind::BlockStart;
                entry.name = line.sliced(1, line.size() - 2).toString();
                openBlock = entry.name;
            } else {
                entry.kind = OpenVpnProfileLine::Kind::Directive;
                entry.arguments = splitAtBlanks(line);
                entry.name = entry.arguments.isEmpty() ? QString() : entry.arguments.takeFirst();
                if (inConnection)
                    entry.block = openBlock;
            }
        }
        if (!visit(entry))
            return;
        if (end == text.size())
            return;
    }
}

QList<OpenVpnProfileLine> openVpnProfileDirectives(QStringView text)
{
    QList<OpenVpnProfileLine> directives;
    walkOpenVpnProfileLines(text, [&directives](const OpenVpnProfileLine &line) {
        const bool named = !line.name.isEmpty() && !line.name.startsWith(u'<') && !line.name.startsWith(u'#')
                           && !line.name.startsWith(u';');
        if (line.kind == OpenVpnProfileLine::Kind::Directive && named)
            directives.append(line);
        return true;
    });
    return directives;
}

bool isUsableIpv4Text(const QString &text)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (address.toString() != text)
        return false;
    const quint32 value = address.toIPv4Address();
    const bool zeroNetwork = (value >> 24) == 0;
    const bool loopback = (value >> 24) == 127;
    const bool multicast = (value >> 28) == 0xE;
    return !zeroNetwork && !loopback && !multicast && value != 0xFFFFFFFFu;
}

} // namespace corvel
