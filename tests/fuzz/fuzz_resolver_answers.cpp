// Resolver answers as the client takes them for a profile's servers: what
// the kill switch is opened to (resolveOpenVpnServerAddresses) and what is
// remembered for a reconnection while lookups are blocked
// (ServerAddressMemory). The input names the servers and forges each
// lookup's answer; whatever it holds, every address kept from an answer is
// one a server can have, none comes twice, and no list passes its bound.
//
// Input: a count of servers, then each server's host (a length byte and its
// UTF-8 text); the rest answers the lookups in their order, an answer being
// a run of entries up to a 0 byte: 4 and four bytes (an IPv4 address), 6 and
// sixteen (IPv6), 'r', two bytes of a count and four of an IPv4 address (as
// many consecutive addresses from it, so that an answer can reach the
// bound), 's' and a length byte (a scoped IPv6 address, its scope the text).
#include <QHostAddress>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

#include "client/connection/openvpn/serveraddressmemory.h"
#include "common/openvpn/openvpnprofilelines.h"
#include "common/openvpn/openvpnserveraddresses.h"
#include "fuzzsupport.h"

using namespace corvel;

namespace {

// A resolver's answer fits a DNS message: a few thousand addresses at most.
// All answers together stay within a bound too, so that a run's memory does.
constexpr qsizetype kMaxAnswerAddresses = 4 * maxOpenVpnServerAddresses;
constexpr qsizetype kMaxAnsweredAddresses = 16 * kMaxAnswerAddresses;

class AnswerReader
{
public:
    AnswerReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }

    // Every byte read, or as many addresses answered as a run takes.
    bool atEnd() const { return m_at >= m_size || m_answered >= kMaxAnsweredAddresses; }

    bool take(size_t count, const uint8_t **bytes)
    {
        if (m_size - m_at < count)
            return false;
        *bytes = m_data + m_at;
        m_at += count;
        return true;
    }

    // The next answer: empty once the input or the bound is used up.
    QList<QHostAddress> nextAnswer()
    {
        QList<QHostAddress> answer;
        const uint8_t *bytes = nullptr;
        const qsizetype room = std::min(kMaxAnswerAddresses, kMaxAnsweredAddresses - m_answered);
        while (answer.size() < room && take(1, &bytes) && *bytes != 0) {
            const uint8_t tag = *bytes;
            if (tag == 4 && take(4, &bytes)) {
                answer.append(QHostAddress(qFromBigEndian<quint32>(bytes)));
            } else if (tag == 6 && take(16, &bytes)) {
                answer.append(QHostAddress(bytes));
            } else if (tag == 'r' && take(6, &bytes)) {
                const quint16 count = qFromBigEndian<quint16>(bytes);
                const quint32 first = qFromBigEndian<quint32>(bytes + 2);
                for (quint32 i = 0; i < count && answer.size() < room; ++i)
                    answer.append(QHostAddress(first + i));
            } else if (tag == 's' && take(1, &bytes)) {
                const uint8_t length = *bytes;
                if (!take(16, &bytes))
                    break;
                QHostAddress address(bytes);
                const uint8_t *scope = nullptr;
                if (!take(length, &scope))
                    break;
                address.setScopeId(kyfuzz::text(scope, length));
                answer.append(address);
            }
        }
        m_answered += answer.size();
        return answer;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    qsizetype m_answered = 0;
};

// What an answer may leave in a list of server addresses.
void checkKept(const QStringList &kept, const QSet<QString> &literals)
{
    if (kept.size() > maxOpenVpnServerAddresses)
        std::abort();
    QSet<QString> seen;
    for (const QString &text : kept) {
        if (seen.contains(text) || (!literals.contains(text) && !isUsableServerIpv4Text(text)))
            std::abort();
        seen.insert(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    AnswerReader in(data, size);
    const uint8_t *bytes = nullptr;
    if (!in.take(1, &bytes))
        return 0;
    QList<OpenVpnServer> servers(*bytes);
    QSet<QString> literals;
    for (OpenVpnServer &server : servers) {
        const uint8_t *length = nullptr;
        if (!in.take(1, &length) || !in.take(*length, &bytes))
            return 0;
        server.host = kyfuzz::text(bytes, *length);
        // Literal servers are taken as written: a profile's check vetted them.
        const QHostAddress literal(server.host);
        if (literal.protocol() == QAbstractSocket::IPv4Protocol)
            literals.insert(literal.toString());
    }
    QList<QList<QHostAddress>> answers;
    while (!in.atEnd())
        answers.append(in.nextAnswer());

    qsizetype asked = 0;
    const HostLookup lookup = [&answers, &asked](const QString &) {
        return asked < answers.size() ? answers.at(asked++) : QList<QHostAddress>();
    };
    const OpenVpnServerAddresses resolved = resolveOpenVpnServerAddresses(servers, lookup);
    checkKept(resolved.ipv4, literals);
    if (!resolved.unresolvedHost.isEmpty()
        && std::none_of(servers.cbegin(), servers.cend(),
                        [&resolved](const OpenVpnServer &server) { return server.host == resolved.unresolvedHost; }))
        std::abort();

    // The same answers again, name after name, as remembered between
    // connections; an empty answer gives what the name's last one kept.
    asked = 0;
    ServerAddressMemory memory(lookup);
    for (const OpenVpnServer &server : servers)
        checkKept(memory.addressesOf(server.host), {});
    return 0;
}
