// The check of the OpenVPN profiles the service runs as root. Every profile
// it passes is read again as OpenVPN 2.6 reads a configuration file (lines
// of at most 255 bytes, its quoting and comments, a leading "--", inline
// blocks named by their tag) and must name no directive and no block beyond
// the allowed ones: a difference between the two readings is a hole.
#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>

#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnservers.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "fuzzsupport.h"

using namespace corvel;

namespace {

// fgets() into OpenVPN's 256-byte line buffer.
QList<QByteArray> readLikeFgets(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && end - at < 255) {
            if (text.at(end++) == '\n')
                break;
        }
        lines.append(text.mid(at, end - at));
        at = end;
    }
    return lines;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

// OpenVPN's parse_line: words split at white space, double quotes with
// backslash escapes, single quotes taken literally, a word starting with
// "#" or ";" ends the line (escaped or not).
QList<QByteArray> parseLine(const QByteArray &line)
{
    QList<QByteArray> words;
    QByteArray word;
    enum { Initial, Unquoted, Quoted, SingleQuoted } state = Initial;
    bool backslash = false;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line.at(i) : '\0';
        if (c == '\0' && i < line.size())
            break;
        bool done = false;
        if (!backslash && c == '\\' && state != SingleQuoted) {
            backslash = true;
            continue;
        }
        if (state == Initial) {
            if (!isSpace(c)) {
                if (c == ';' || c == '#')
                    break;
                if (!backslash && c == '"')
                    state = Quoted;
                else if (!backslash && c == '\'')
                    state = SingleQuoted;
                else {
                    word.append(c);
                    state = Unquoted;
                }
            }
        } else if (state == Unquoted) {
            if (!backslash && isSpace(c))
                done = true;
            else
                word.append(c);
        } else if (state == Quoted) {
            if (!backslash && c == '"')
                done = true;
            else
                word.append(c);
        } else {
            if (c == '\'')
                done = true;
            else
                word.append(c);
        }
        backslash = false;
        if (done) {
            words.append(word);
            word.clear();
            state = Initial;
        }
        if (c == '\0')
            break;
    }
    if (state != Initial && !word.isEmpty())
        words.append(word);
    return words;
}

bool isAllowedBlock(const QByteArray &name)
{
    for (const char *block : { "ca", "cert", "key", "tls-auth", "tls-crypt", "connection" }) {
        if (name == block)
            return true;
    }
    return false;
}

// The directive a line names, without a leading "--"; empty for no words.
QByteArray directiveName(const QList<QByteArray> &words)
{
    if (words.isEmpty())
        return {};
    const QByteArray &name = words.first();
    return name.startsWith("--") ? name.mid(2) : name;
}

bool isTag(const QByteArray &name, const QList<QByteArray> &words)
{
    return name.size() > 2 && name.startsWith('<') && name.endsWith('>') && words.size() == 1;
}

// A connection block's lines are options of their own, each read as a line
// of the file is read; a tag among them is an inline block again. Gives the
// block's server.
QByteArray readConnectionAsOpenVpnDoes(const QList<QByteArray> &lines)
{
    QByteArray host;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = parseLine(line);
        const QByteArray name = directiveName(words);
        if (name.isEmpty())
            continue;
        if (isTag(name, words)
            || !isRunnableOpenVpnDirectiveName(QString::fromLatin1(name), QStringLiteral("connection")))
            std::abort();
        if (name == "remote" && words.size() > 1)
            host = words.at(1);
    }
    return host;
}

// The servers OpenVPN tries in turn are bounded too. Beside connection
// blocks it ignores every "remote" at the top and every server option at the
// top after the first block (the keys of the control channel it uses for
// every block): the check must have refused such a line. Gives the hosts of
// the servers OpenVPN tries, in order.
QList<QByteArray> readAsOpenVpnDoes(const QByteArray &text)
{
    const QList<QByteArray> lines = readLikeFgets(text);
    QList<QByteArray> topLevelRemotes;
    QList<QByteArray> connectionBlocks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> words = parseLine(lines.at(i));
        const QByteArray name = directiveName(words);
        if (name.isEmpty())
            continue;
        if (isTag(name, words)) {
            const QByteArray block = name.mid(1, name.size() - 2);
            if (!isAllowedBlock(block))
                std::abort();
            if (!connectionBlocks.isEmpty() && isOpenVpnServerOption(QString::fromLatin1(block)))
                std::abort();
            // The block runs to a line that starts, after blanks, with its end tag.
            const QByteArray close = "</" + block + ">";
            QList<QByteArray> content;
            while (++i < lines.size() && !lines.at(i).trimmed().startsWith(close))
                content.append(lines.at(i));
            if (block == "connection")
                connectionBlocks.append(readConnectionAsOpenVpnDoes(content));
            continue;
        }
        if (!isRunnableOpenVpnDirectiveName(QString::fromLatin1(name)))
            std::abort();
        if (!connectionBlocks.isEmpty() && isOpenVpnServerOption(QString::fromLatin1(name)))
            std::abort();
        if (name == "remote" && words.size() > 1)
            topLevelRemotes.append(words.at(1));
    }
    if (!connectionBlocks.isEmpty() && !topLevelRemotes.isEmpty())
        std::abort();
    const QList<QByteArray> servers = connectionBlocks.isEmpty() ? topLevelRemotes : connectionBlocks;
    if (servers.size() > maxRunnableOpenVpnProfileRemotes)
        std::abort();
    return servers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QString text = kyfuzz::text(data, size);
    openVpnProfileDirectives(text);
    readOpenVpnServers(text);
    const RunnableOpenVpnProfile profile = checkRunnableOpenVpnProfile(text);
    describeOpenVpnProfileRefusal(profile);
    if (profile.accepted()) {
        // Accepted text is plain ASCII: its bytes are what OpenVPN reads,
        // and its servers are those OpenVPN tries, word for word.
        QList<QByteArray> hosts;
        for (const OpenVpnServer &server : profile.servers)
            hosts.append(server.host.toLatin1());
        if (readAsOpenVpnDoes(text.toLatin1()) != hosts)
            std::abort();
        if (profile.remoteAddress.isEmpty() || profile.dnsServers.isEmpty())
            std::abort();
    }
    return 0;
}
