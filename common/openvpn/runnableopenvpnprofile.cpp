/*
 * Decides whether the text of an OpenVPN profile may be run, by holding its lines against a closed
 * set of directives and inline blocks, and puts a refusal into words. checkRunnableOpenVpnProfile
 * looks at size and characters first, then passes the lines to one ProfileChecker, whose finish()
 * asks for what is absent. Only a profile accepted so far is read a second time by
 * readOpenVpnServers, which supplies the servers and can still refuse it. The result's refusal
 * field carries the verdict through these steps: it starts as Empty, and None means accepted.
 */
#include "common/openvpn/runnableopenvpnprofile.h"

#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnservers.h"
#include "common/vless/hostname.h"
#include "common/vless/vlesspeer.h"

#include <QHash>
#include <QObject>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <optional>

namespace corvel {

namespace {

using Refusal = RunnableOpenVpnProfile::Refusal;

// The pattern has to be anchored by the caller, as match() alone is content with a hit anywhere: a
// bare "[0-9]+" would accept "1194 x".
bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// The pattern admits five digits at most and no leading zero, so toUInt cannot overflow and the
// comparison has only the range left to settle: "99999" fits the pattern and fails at 65535, while
// "0" and "01194" fail the pattern.
bool isPortText(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,4}")));
    return matchesWhole(pattern, text) && text.toUInt() <= 65535;
}

// Zero is allowed here, leading zeros are not ("007" fails). The pattern stops at six digits, so a
// highest above 999999 would admit nothing more.
bool isNumberText(const QString &text, uint highest)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]{0,5}")));
    return matchesWhole(pattern, text) && text.toUInt() <= highest;
}

// The comparison is exact and case-sensitive: "UDP" is refused, and so are "udp6" and
// "tcp-server", which are not in the set.
bool isTransportText(const QString &text)
{
    static const QSet<QString> transports = { QStringLiteral("udp"), QStringLiteral("udp4"), QStringLiteral("tcp"),
                                              QStringLiteral("tcp-client"), QStringLiteral("tcp4"),
                                              QStringLiteral("tcp4-client") };
    return transports.contains(text);
}

// Judges the shape alone, not whether OpenVPN knows the algorithm.
bool isAlgorithmText(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,64}")));
    return matchesWhole(pattern, text);
}

// One to sixteen names joined by colons. Each needs at least one character, so "A::B" and a colon
// at either end are refused.
bool isAlgorithmListText(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,64}(:[A-Za-z0-9-]{1,64}){0,15}")));
    return matchesWhole(pattern, text);
}

// The first character must be a letter or digit, and "=", commas and blanks are not taken, so a
// whole subject such as "C=XX, CN=vpn" does not pass; "vpn.example.com" does.
bool isX509NameText(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_.-]{0,127}")));
    return matchesWhole(pattern, text);
}

bool isOneOf(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QLatin1String(word))
            return true;
    }
    return false;
}

// One allowed directive: how many arguments, which texts, how often.
struct DirectiveRule
{
    // directive() compares the count with both bounds before it calls the predicate. A predicate
    // may therefore index the first "fewest" arguments directly, but has to look at the size
    // before it touches a later one.
    int fewest = 0;
    int most = 0;
    std::function<bool(const QStringList &)> arguments;
    // Stays false unless a rule sets it, so a new directive is allowed once per scope by default.
    bool repeatable = false;
};

// The bounds 0 and 0 already refuse an argument; this fills the predicate, which directive() calls
// without testing that it is set.
bool noArguments(const QStringList &)
{
    return true;
}

// Built on the first call and never changed afterwards, so an iterator from one call can be
// compared with constEnd() from the next, as directive() does.
const QHash<QString, DirectiveRule> &directiveRules()
{
    static const QHash<QString, DirectiveRule> rules = {
        { QStringLiteral("client"), { 0, 0, noArguments } },
        { QStringLiteral("tls-client"), { 0, 0, noArguments } },
        { QStringLiteral("pull"), { 0, 0, noArguments } },
        { QStringLiteral("nobind"), { 0, 0, noArguments } },
        { QStringLiteral("persist-key"), { 0, 0, noArguments } },
        { QStringLiteral("persist-tun"), { 0, 0, noArguments } },
        { QStringLiteral("auth-nocache"), { 0, 0, noArguments } },
        { QStringLiteral("block-outside-dns"), { 0, 0, noArguments } },
        { QStringLiteral("block-ipv6"), { 0, 0, noArguments } },
        { QStringLiteral("dev"), { 1, 1, [](const QStringList &a) { return a.at(0) == QLatin1String("tun"); } } },
        { QStringLiteral("proto"), { 1, 1, [](const QStringList &a) { return isTransportText(a.at(0)); } } },
        { QStringLiteral("remote"),
          { 2, 3, [](const QStringList &a) {
               // The port is required: "remote vpn.example.com" already fails the lower bound of
               // two. The transport may be left out, hence the size test before at(2).
               return (isUsableServerIpv4Text(a.at(0)) || isOpenVpnServerHostName(a.at(0))) && isPortText(a.at(1))
                      && (a.size() < 3 || isTransportText(a.at(2)));
           } } },
        { QStringLiteral("resolv-retry"),
          { 1, 1, [](const QStringList &a) { return a.at(0) == QLatin1String("infinite") || isNumberText(a.at(0), 999999); } } },
        { QStringLiteral("remote-cert-tls"), { 1, 1, [](const QStringList &a) { return a.at(0) == QLatin1String("server"); } } },
        { QStringLiteral("verify-x509-name"),
          { 1, 2, [](const QStringList &a) {
               return isX509NameText(a.at(0)) && (a.size() < 2 || isOneOf(a.at(1), { "name", "name-prefix" }));
           } } },
        { QStringLiteral("tls-version-min"),
          { 1, 2, [](const QStringList &a) {
               return isOneOf(a.at(0), { "1.2", "1.3" }) && (a.size() < 2 || a.at(1) == QLatin1String("or-highest"));
           } } },
        { QStringLiteral("cipher"), { 1, 1, [](const QStringList &a) { return isAlgorithmText(a.at(0)); } } },
        { QStringLiteral("data-ciphers"), { 1, 1, [](const QStringList &a) { return isAlgorithmListText(a.at(0)); } } },
        { QStringLiteral("data-ciphers-fallback"), { 1, 1, [](const QStringList &a) { return isAlgorithmText(a.at(0)); } } },
        { QStringLiteral("auth"), { 1, 1, [](const QStringList &a) { return isAlgorithmText(a.at(0)); } } },
        { QStringLiteral("key-direction"), { 1, 1, [](const QStringList &a) { return isOneOf(a.at(0), { "0", "1" }); } } },
        { QStringLiteral("redirect-gateway"),
          { 0, 8, [](const QStringList &a) {
               // An empty list runs through the loop and passes, so a bare "redirect-gateway" is
               // accepted; one flag outside the list refuses the whole line.
               for (const QString &flag : a) {
                   if (!isOneOf(flag, { "def1", "ipv6", "!ipv4", "bypass-dhcp", "bypass-dns", "local", "autolocal",
                                        "block-local" }))
                       return false;
               }
               return true;
           } } },
        { QStringLiteral("dhcp-option"),
          { 2, 2, [](const QStringList &a) { return a.at(0) == QLatin1String("DNS") && isUsableIpv4Literal(a.at(1)); },
            true } },
        { QStringLiteral("verb"), { 1, 1, [](const QStringList &a) { return isNumberText(a.at(0), 11); } } },
        { QStringLiteral("reneg-sec"), { 1, 1, [](const QStringList &a) { return isNumberText(a.at(0), 999999); } } },
        { QStringLiteral("tun-mtu"), { 1, 1, [](const QStringList &a) { return isNumberText(a.at(0), 65535); } } },
        { QStringLiteral("mssfix"), { 0, 1, [](const QStringList &a) { return a.isEmpty() || isNumberText(a.at(0), 65535); } } },
        { QStringLiteral("explicit-exit-notify"),
          { 0, 1, [](const QStringList &a) { return a.isEmpty() || isNumberText(a.at(0), 100); } } },
    };
    return rules;
}

// Of the allowed directives, those OpenVPN reads inside a connection block:
// one server to try, with its transport and link sizes.
bool isConnectionDirectiveName(const QString &name)
{
    // This set only narrows directiveRules(): directive() looks up the rule first, so a name added
    // here without a rule there is still refused.
    static const QSet<QString> names = { QStringLiteral("remote"),  QStringLiteral("proto"),
                                         QStringLiteral("nobind"),  QStringLiteral("tun-mtu"),
                                         QStringLiteral("mssfix"),  QStringLiteral("explicit-exit-notify") };
    return names.contains(name);
}

// The PEM labels each inline block may hold; "tls-auth" and "tls-crypt" are
// alternatives.
const QHash<QString, QStringList> &blockLabels()
{
    // A label outside a block's list, such as "ENCRYPTED PRIVATE KEY" in "key", is refused at its
    // BEGIN line. "tls-auth" and "tls-crypt" each pass on their own here; a profile with both is
    // turned down later, when takeServers meets the conflict ExclusiveKeys.
    static const QHash<QString, QStringList> labels = {
        { QStringLiteral("ca"), { QStringLiteral("CERTIFICATE") } },
        { QStringLiteral("cert"), { QStringLiteral("CERTIFICATE") } },
        { QStringLiteral("key"),
          { QStringLiteral("PRIVATE KEY"), QStringLiteral("RSA PRIVATE KEY"), QStringLiteral("EC PRIVATE KEY") } },
        { QStringLiteral("tls-auth"), { QStringLiteral("OpenVPN Static key V1") } },
        { QStringLiteral("tls-crypt"), { QStringLiteral("OpenVPN Static key V1") } },
    };
    return labels;
}

// Exactly one BEGIN line and one END line of one allowed label, in that
// order, with content between; no other line names a PEM boundary. Read
// line by line, so the key is never copied.
class PemBlockReading
{
public:
    explicit PemBlockReading(const QStringList &labels) : m_labels(labels) {}

    // Returns false as soon as a line breaks the order; the caller then refuses the block. True
    // only means nothing is wrong so far, so complete() must be asked at the closing tag.
    bool add(QStringView line)
    {
        // A boundary in the middle of a line is caught too and then fails the exact comparisons
        // below, so "x-----BEGIN CERTIFICATE-----" is refused rather than counted as content.
        if (line.startsWith(QLatin1String("-----BEGIN ")) || line.startsWith(QLatin1String("-----END "))
            || line.contains(QLatin1String("-----BEGIN")) || line.contains(QLatin1String("-----END"))) {
            if (m_state == State::BeforeBegin) {
                for (const QString &label : m_labels) {
                    if (line == QString(QLatin1String("-----BEGIN ") + label + QLatin1String("-----"))) {
                        // The label is kept because END must repeat it: a block begun as "RSA
                        // PRIVATE KEY" is not ended by "-----END PRIVATE KEY-----", though "key"
                        // allows both labels.
                        m_label = label;
                        m_state = State::Inside;
                        return true;
                    }
                }
                return false;
            }
            if (m_state == State::Inside && m_contentLines > 0
                && line == QString(QLatin1String("-----END ") + m_label + QLatin1String("-----"))) {
                m_state = State::AfterEnd;
                return true;
            }
            // Reached by an END directly after BEGIN, by an END of another label, and by a second
            // BEGIN inside or after the block. A "ca" with a chain of two certificates is refused
            // this way.
            return false;
        }
        // Lines before BEGIN and after END are let through uncounted, so text around the block
        // cannot stand in for its content.
        if (m_state == State::Inside)
            ++m_contentLines;
        return true;
    }

    bool complete() const { return m_state == State::AfterEnd; }

private:
    enum class State { BeforeBegin, Inside, AfterEnd };
    QStringList m_labels;
    QString m_label;
    State m_state = State::BeforeBegin;
    int m_contentLines = 0;
};

bool hasOnlyProfileCharacters(const QString &text)
{
    // Works on UTF-16 units: a character beyond the basic plane is two surrogates, both far above
    // 126, so it is refused like any other character outside ASCII.
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == u'\t' || code == u'\n' || code == u'\r')
            continue;
        if (code < 32 || code > 126)
            return false;
    }
    return true;
}

// The directives one open connection block holds so far.
struct ConnectionBlock
{
    // Made anew for each block, so "proto" may stand once in every block but not twice in one.
    QSet<QString> seen;
};

// Holds the state of one walk over one profile, so each check needs a fresh checker. While
// result.refusal is Empty no line has been refused; visit() replaces it on a refusal, and finish()
// must run after the last line to turn it into None or into what is missing.
class ProfileChecker
{
public:
    RunnableOpenVpnProfile result;

    bool visit(const OpenVpnProfileLine &line)
    {
        // Set before the first check, as refuse() reports this number.
        m_lineNumber = line.number;
        // These first checks come before the kind of the line is used, since the words of a line
        // that fails them cannot be relied on. That is why they name it by firstWord and not by
        // line.name.
        if (line.rawLength > maxOpenVpnProfileLineLength)
            return refuse(Refusal::LineTooLong, firstWord(line.text));
        // A carriage return inside a line separates words for OpenVPN.
        if (line.text.contains(u'\r'))
            return refuse(Refusal::Characters, firstWord(line.text));
        if (!line.readable)
            return refuse(Refusal::Unreadable, firstWord(line.text));
        switch (line.kind) {
        case OpenVpnProfileLine::Kind::Directive:
            return directive(line);
        case OpenVpnProfileLine::Kind::BlockStart:
            return blockStart(line.name);
        case OpenVpnProfileLine::Kind::BlockLine:
            // PEM text holds no angle bracket, so a line with one may be a tag and is refused.
            // add() comes last because it moves the reading on, which a refused line must not do.
            if (!m_pem || line.text.contains(u'<') || line.text.contains(u'>') || !m_pem->add(line.text))
                return refuse(Refusal::Block, line.name);
            return true;
        // The three characters beyond the name are "<", "/" and ">": "</ca>" has 5 for the 2 of
        // "ca", so a single trailing blank is already too much.
        case OpenVpnProfileLine::Kind::BlockEnd:
            // OpenVPN reads nothing after the closing tag: nothing is written there.
            if (line.text.size() != line.name.size() + 3)
                return refuse(Refusal::Block, line.name);
            // Has to come before the PEM test, which would refuse a connection block for having no
            // PEM reading.
            if (m_connection)
                return connectionEnd();
            if (!m_pem || !m_pem->complete())
                return refuse(Refusal::Block, line.name);
            m_pem.reset();
            return true;
        }
        return true;
    }

    // Looks for an open block before anything absent: an unclosed block can swallow the lines
    // after it, and a "missing" directive would then point to the wrong cause.
    void finish()
    {
        // Any other value was set by visit() and names a line, so it is kept.
        if (result.refusal != Refusal::Empty)
            return;
        if (m_pem || m_connection)
            return setRefusal(Refusal::Block, m_openBlock, 0);
        // m_seen holds only directives at the top, which is the one place where directive() admits
        // these three. The first one absent is the one reported.
        for (const char *required : { "client", "dev", "dhcp-option" }) {
            if (!m_seen.contains(QLatin1String(required)))
                return setRefusal(Refusal::Missing, QLatin1String(required), 0);
        }
        // Counts the servers of both the top and the blocks, so a profile that has them only in
        // connection blocks passes.
        if (m_servers == 0)
            return setRefusal(Refusal::Missing, QStringLiteral("remote"), 0);
        // A name enters m_blocks at the opening tag, yet here it stands for a whole block: visit()
        // refused incomplete ones at their closing tag, and open ones were ruled out above.
        for (const char *required : { "ca", "cert", "key" }) {
            if (!m_blocks.contains(QLatin1String(required)))
                return setRefusal(Refusal::Missing, QLatin1String(required), 0);
        }
        result.refusal = Refusal::None;
    }

private:
    // Cuts at the first blank or tab and at 64 characters, so even an overlong line gives a short
    // name. Quotes and backslashes stay in, as the line is not split into words here.
    static QString firstWord(QStringView text)
    {
        qsizetype end = 0;
        while (end < text.size() && end < 64 && text.at(end) != u' ' && text.at(end) != u'\t')
            ++end;
        return text.first(end).toString();
    }

    // The false is there for visit() and its helpers to return directly to the walker.
    bool refuse(Refusal refusal, const QString &name)
    {
        setRefusal(refusal, name, m_lineNumber);
        return false;
    }

    void setRefusal(Refusal refusal, const QString &name, int line)
    {
        result.refusal = refusal;
        result.refusedName = name.left(64);
        result.refusedLine = line;
    }

    // The order decides which refusal is reported: unknown name, wrong place, arguments,
    // repetition, then the number of servers. A directive is recorded only after it has passed
    // them all.
    bool directive(const OpenVpnProfileLine &line)
    {
        const auto rule = directiveRules().constFind(line.name);
        if (rule == directiveRules().constEnd())
            return refuse(Refusal::Directive, line.name);
        // A directive that is fine at the top, such as "cipher", is refused inside a connection
        // block.
        if (m_connection && !isConnectionDirectiveName(line.name))
            return refuse(Refusal::Directive, line.name);
        const qsizetype count = line.arguments.size();
        if (count < rule->fewest || count > rule->most || !rule->arguments(line.arguments))
            return refuse(Refusal::Directive, line.name);
        // A connection block's directives are its own: each once in it. At
        // the top, "remote" lines are the servers OpenVPN tries in turn.
        QSet<QString> &seen = m_connection ? m_connection->seen : m_seen;
        // Only the repetition test is lifted for "remote" at the top; the limit below still counts
        // it. A second "remote" inside one block is a repetition.
        const bool topRemote = line.name == QLatin1String("remote") && !m_connection;
        if (!topRemote && seen.contains(line.name) && !rule->repeatable)
            return refuse(Refusal::Repeated, line.name);
        // The count rises only for "remote", because the name is tested first. It runs across all
        // blocks, and the 33rd server is the one refused.
        if (line.name == QLatin1String("remote") && ++m_servers > maxRunnableOpenVpnProfileRemotes)
            return refuse(Refusal::TooManyRemotes, line.name);
        seen.insert(line.name);
        // The rule has already made sure that the first argument is "DNS" and the second an IPv4
        // address. Servers keep the order of the profile, and a repeated one is listed again.
        if (line.name == QLatin1String("dhcp-option"))
            result.dnsServers.append(line.arguments.at(1));
        return true;
    }

    // OpenVPN refuses a connection block without its server.
    bool connectionEnd()
    {
        // The number reported is that of the closing tag, so it is above 0;
        // describeOpenVpnProfileRefusal tells this case from a directive missing in the whole
        // profile by that.
        if (!m_connection->seen.contains(QStringLiteral("remote")))
            return refuse(Refusal::Missing, QStringLiteral("remote"));
        m_connection.reset();
        return true;
    }

    // Connection blocks may recur, one for each server, and so are not entered in m_blocks. Each
    // PEM block may come once: a second "ca" is refused at its opening tag.
    bool blockStart(const QString &name)
    {
        // Noted before any check, so that finish() can name the block if it is never closed.
        m_openBlock = name;
        if (name == openVpnConnectionBlock) {
            m_connection.emplace();
            return true;
        }
        const auto labels = blockLabels().constFind(name);
        if (labels == blockLabels().constEnd() || m_blocks.contains(name))
            return refuse(Refusal::Block, name);
        m_blocks.insert(name);
        m_pem.emplace(labels.value());
        return true;
    }

    int m_lineNumber = 0;
    int m_servers = 0;
    QSet<QString> m_seen;
    QSet<QString> m_blocks;
    QString m_openBlock;
    // Engaged while an inline PEM block is open and reset at its closing tag; finish() takes an
    // engaged value for an unclosed block. The same holds for m_connection, which also decides the
    // scope in which directive() works.
    std::optional<PemBlockReading> m_pem;
    std::optional<ConnectionBlock> m_connection;
};

// The servers as OpenVPN reads them; a line it would ignore refuses the
// profile, so that what is checked here is what OpenVPN runs.
void takeServers(const QString &text, RunnableOpenVpnProfile &profile)
{
    // Expects a profile accepted so far, since it overwrites the refusal. The servers are filled
    // in only when the list is clear and not empty.
    const OpenVpnServerList list = readOpenVpnServers(text);
    if (!list.isClear() || list.servers.isEmpty()) {
        switch (list.conflict) {
        case OpenVpnServerList::Conflict::IgnoredBesideConnectionBlocks:
            profile.refusal = Refusal::IgnoredBesideConnectionBlocks;
            break;
        case OpenVpnServerList::Conflict::Unreadable:
            profile.refusal = Refusal::Unreadable;
            break;
        case OpenVpnServerList::Conflict::ExclusiveKeys:
            profile.refusal = Refusal::ExclusiveKeys;
            break;
        // Takes in a host in number form, an unusable server, and a clear list without a server;
        // the last has no name to blame, so "remote" is given below.
        default:
            profile.refusal = Refusal::Directive;
            break;
        }
        profile.refusedName = list.isClear() ? QStringLiteral("remote") : list.conflictName;
        profile.refusedLine = list.conflictLine;
        return;
    }
    profile.servers = list.servers;
    const OpenVpnServer &first = list.servers.first();
    profile.remoteAddress = first.host;
    profile.remotePort = first.port;
    profile.transport = first.transport;
}

} // namespace

bool isOpenVpnServerHostName(const QString &text)
{
    // Number forms of an address are turned away before the name pattern is tried.
    if (isNonCanonicalIpv4Host(text))
        return false;
    // A label has 1 to 63 characters (1 + 61 + 1), with no hyphen at either end. The last one must
    // start with a letter, so "10.1" fails and "vpn.example.com" passes. A single label such as
    // "vpn" is enough, a closing dot is not accepted.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.){0,126}"
                       "[A-Za-z](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    // DNS names ignore case, so "LocalHost" and "a.LOCALHOST" have to be refused as well.
    const QString lower = text.toLower();
    return text.size() <= 253 && matchesWhole(pattern, text) && lower != QLatin1String("localhost")
           && !lower.endsWith(QLatin1String(".localhost"));
}

RunnableOpenVpnProfile checkRunnableOpenVpnProfile(const QString &text)
{
    // A fresh result already says Empty, which is the answer for an empty text.
    RunnableOpenVpnProfile refused;
    if (text.isEmpty())
        return refused;
    // The size is tested first, so a text over the limit is not scanned character by character.
    refused.refusal = text.size() > maxRunnableOpenVpnProfileSize ? Refusal::TooLarge
                      : !hasOnlyProfileCharacters(text)          ? Refusal::Characters
                                                                 : Refusal::None;
    if (refused.refusal != Refusal::None)
        return refused;

    ProfileChecker checker;
    // The checker is lent to the walk by reference and gathers its state there, so finish() may
    // only follow once the walk is over.
    walkOpenVpnProfileLines(text, [&checker](const OpenVpnProfileLine &line) { return checker.visit(line); });
    checker.finish();
    if (checker.result.accepted())
        takeServers(text, checker.result);
    // Asked again because takeServers may have withdrawn the acceptance. The refusal is copied
    // into a new result so that DNS servers gathered before the refused line do not leave with it.
    if (!checker.result.accepted()) {
        RunnableOpenVpnProfile verdict;
        verdict.refusal = checker.result.refusal;
        verdict.refusedName = checker.result.refusedName;
        verdict.refusedLine = checker.result.refusedLine;
        return verdict;
    }
    return checker.result;
}

QString describeOpenVpnProfileRefusal(const RunnableOpenVpnProfile &profile)
{
    const QString head = QObject::tr("This OpenVPN profile is not supported: ");
    // The name comes from the imported file and is shown as rich text.
    const QString name = profile.refusedName.toHtmlEscaped();
    const QString line = QString::number(profile.refusedLine);
    switch (profile.refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Empty:
        return head + QObject::tr("it is empty.");
    case Refusal::TooLarge:
        return head + QObject::tr("it is larger than %1 characters.").arg(maxRunnableOpenVpnProfileSize);
    case Refusal::Characters:
        // Two checks give this refusal: a carriage return inside a line comes with its number, the
        // scan of the whole text with 0. Number and name go in through one arg() call, so a "%1"
        // within the name is not filled in.
        return profile.refusedLine > 0
                   ? head + QObject::tr("line %1 (\"%2\") holds a character OpenVPN would read differently.").arg(line, name)
                   : head + QObject::tr("it holds characters other than plain ASCII text.");
    case Refusal::Unreadable:
        return head + QObject::tr("line %1 (\"%2\") holds a quote that is never closed or a backslash OpenVPN "
                                  "does not read.")
                          .arg(line, name);
    case Refusal::LineTooLong:
        return head + QObject::tr("line %1 (\"%2\") is longer than OpenVPN reads as one line (%3 characters).")
                          .arg(line, name)
                          .arg(maxOpenVpnProfileLineLength);
    case Refusal::Directive:
        return head + QObject::tr("line %1: the directive \"%2\" or its arguments are not allowed.").arg(line, name);
    case Refusal::Repeated:
        return head + QObject::tr("line %1: the directive \"%2\" is given more than once.").arg(line, name);
    case Refusal::TooManyRemotes:
        return head + QObject::tr("line %1: the profile lists more than %2 servers (\"remote\") to try in turn.")
                              .arg(line)
                              .arg(maxRunnableOpenVpnProfileRemotes);
    case Refusal::IgnoredBesideConnectionBlocks:
        return head + QObject::tr("line %1: OpenVPN ignores \"%2\" at the top of a profile with \"connection\" "
                                  "blocks; write each server and its options inside its block.")
                          .arg(line, name);
    case Refusal::Block:
        if (profile.refusedName == openVpnConnectionBlock)
            return head + QObject::tr("a \"connection\" block is never closed.");
        return head + QObject::tr("the inline block \"%1\" is not allowed or does not hold one PEM block.").arg(name);
    case Refusal::ExclusiveKeys:
        return head + QObject::tr("line %1: OpenVPN refuses \"%2\" beside another key of the control channel "
                                  "(\"tls-auth\", \"tls-crypt\" and \"tls-crypt-v2\" exclude each other).")
                          .arg(line, name);
    case Refusal::Missing:
        // Only connectionEnd() reports something missing with a line number; finish() passes 0.
        if (profile.refusedLine > 0)
            return head + QObject::tr("the \"connection\" block ending on line %1 has no \"%2\".").arg(line, name);
        return head + QObject::tr("the required \"%1\" is missing.").arg(name);
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // that checks for it can point out a new refusal without words.
    return head;
}

// An empty block means the top. Inline blocks such as "ca" admit no directive and give false.
// Arguments are not looked at, so true does not mean the line would pass.
bool isRunnableOpenVpnDirectiveName(const QString &name, const QString &block)
{
    if (block.isEmpty())
        return directiveRules().contains(name);
    return block == openVpnConnectionBlock && isConnectionDirectiveName(name);
}

} // namespace corvel
