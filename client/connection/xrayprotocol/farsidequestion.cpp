/*
 * Asks one DNS question through a local SOCKS5 proxy and reports a single yes or no. The
 * conversation is a state machine over bytes that knows nothing of the socket: feed takes what
 * arrived and returns what to send next or how it ended. The QObject around it owns the socket and
 * the timer, writes the opening once connected and then passes bytes both ways. An answer, a
 * refusal, a socket error, a disconnect and the timeout all meet in finish, which lets only the
 * first of them through.
 */
#include "client/connection/xrayprotocol/farsidequestion.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace corvel {

namespace {

constexpr char kSocksVersion = 0x05;
constexpr char kNoAccount = 0x00;
constexpr char kAccount = 0x02;
constexpr char kAccountVersion = 0x01;
constexpr char kConnect = 0x01;
constexpr char kIpv4 = 0x01;
constexpr char kDomain = 0x03;
constexpr char kIpv6 = 0x04;
constexpr quint16 kNamePort = 53;
constexpr int kDnsHeaderBytes = 12;
// More than any step of the conversation needs: a CONNECT reply with the
// longest name, or the answer's length and header.
constexpr qsizetype kMostHeld = 512;

void appendBigEndian16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xff));
}

// The caller makes sure that at + 1 is inside the array. The quint8 casts matter where char is
// signed: without them the bytes 00 fe would read as 0xfffe instead of 0x00fe.
quint16 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

} // namespace

// A server entry may be plain text or an object with an "address". Text that is not an IP address
// gives a null QHostAddress, which the protocol check drops along with IPv6; loopback addresses
// and repeats are dropped too.
QList<QHostAddress> FarSideRoute::resolversOf(const QJsonObject &engineDocument, const QList<QHostAddress> &fallback)
{
    QList<QHostAddress> found;
    for (const QJsonValue &server : engineDocument.value(QLatin1String("dns")).toObject().value(QLatin1String("servers")).toArray()) {
        const QString text = server.isObject() ? server.toObject().value(QLatin1String("address")).toString() : server.toString();
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !found.contains(address))
            found.append(address);
    }
    return found.isEmpty() ? fallback : found;
}

FarSideConversation::FarSideConversation(const QString &user, const QString &password, const QHostAddress &resolver,
                                         quint16 queryId, const QByteArray &name)
    : m_user(user.toUtf8()), m_password(password.toUtf8()), m_resolver(resolver.toIPv4Address()), m_queryId(queryId),
      m_name(name)
{
}

QByteArray FarSideConversation::opening() const
{
    // The account message gives each length in one byte, hence the bound of 255. The greeting then
    // offers exactly one method: 05 01 00 without a user, 05 01 02 with one.
    if (m_user.size() > 255 || m_password.size() > 255)
        return {};
    QByteArray greeting(1, kSocksVersion);
    greeting.append(char(1));
    greeting.append(m_user.isEmpty() ? kNoAccount : kAccount);
    return greeting;
}

// Runs advance until it ends, has bytes to send, or takes nothing from the buffer because a reply
// is still incomplete. After the end it returns a Going step with nothing to send, so late bytes
// change nothing.
FarSideConversation::Step FarSideConversation::feed(const QByteArray &chunk)
{
    if (m_stage == Stage::Done)
        return {};
    m_buffer.append(chunk);
    Step step;
    do {
        const qsizetype held = m_buffer.size();
        step = advance();
        if (step.state != State::Going || !step.send.isEmpty() || m_buffer.size() == held)
            break;
    } while (true);
    // The longest reply a stage waits for is 4 + 256 + 2 = 262 bytes, so a buffer over the bound
    // is not just a reply still being completed.
    if (step.state == State::Going && m_buffer.size() > kMostHeld)
        return end(State::Unanswered);
    return step;
}

FarSideConversation::Step FarSideConversation::end(State state)
{
    m_stage = Stage::Done;
    m_buffer.clear();
    return { state, {} };
}

// Takes a reply off the buffer only when it is complete. An empty step leaves the bytes in place,
// and the next call reads them again from the start.
FarSideConversation::Step FarSideConversation::advance()
{
    switch (m_stage) {
    case Stage::Method: {
        if (m_buffer.size() < 2)
            return {};
        const char method = m_buffer.at(1);
        // The proxy must choose the one method that was offered; the SOCKS5 "no acceptable method"
        // value 0xff fails here as well.
        if (m_buffer.at(0) != kSocksVersion || method != (m_user.isEmpty() ? kNoAccount : kAccount))
            return end(State::Unanswered);
        m_buffer.remove(0, 2);
        if (method == kNoAccount) {
            m_stage = Stage::Connect;
        } else {
            m_stage = Stage::Account;
            // User "ab" with password "xyz" goes out as 01 02 61 62 03 78 79 7a.
            QByteArray account(1, kAccountVersion);
            account.append(char(m_user.size())).append(m_user).append(char(m_password.size())).append(m_password);
            return { State::Going, account };
        }
        break;
    }
    case Stage::Account:
        if (m_buffer.size() < 2)
            return {};
        if (m_buffer.at(0) != kAccountVersion || m_buffer.at(1) != 0)
            return end(State::Unanswered);
        m_buffer.remove(0, 2);
        m_stage = Stage::Connect;
        break;
    case Stage::Connect: {
        // The fifth byte is needed before the reply's length is known, because for a domain name
        // it holds the name's length.
        if (m_buffer.size() < 5)
            return {};
        if (m_buffer.at(0) != kSocksVersion || m_buffer.at(1) != 0)
            return end(State::Unanswered);
        const char type = m_buffer.at(3);
        const qsizetype addressBytes = type == kIpv4 ? 4 : type == kIpv6 ? 16 : type == kDomain ? 1 + quint8(m_buffer.at(4)) : -1;
        if (addressBytes < 0)
            return end(State::Unanswered);
        // Four leading bytes, the address and a two-byte port: 10 bytes for IPv4, 22 for IPv6, and
        // 4 + 10 + 2 = 16 for a name of nine characters.
        const qsizetype replyBytes = 4 + addressBytes + 2;
        if (m_buffer.size() < replyBytes)
            return {};
        m_buffer.remove(0, replyBytes);
        m_stage = Stage::Answer;
        return { State::Going, nameQuery(m_queryId, m_name) };
    }
    case Stage::Answer: {
        if (m_buffer.size() < 2 + kDnsHeaderBytes)
            return {};
        // Bytes 0-1 are the length, 2-3 the id, and the top bit of byte 4 marks a DNS response.
        // The response code is not looked at, so "no such name" counts as an answer, and the rest
        // of the message is not waited for.
        const bool answer = bigEndian16(m_buffer, 0) >= kDnsHeaderBytes && bigEndian16(m_buffer, 2) == m_queryId
            && (quint8(m_buffer.at(4)) & 0x80) != 0;
        return end(answer ? State::Answered : State::Unanswered);
    }
    case Stage::Done:
        return {};
    }
    // The stage moved on without anything to send: the connect comes next.
    if (m_stage == Stage::Connect) {
        QByteArray connect(1, kSocksVersion);
        connect.append(kConnect).append(char(0)).append(kIpv4);
        // Highest byte first, as the network order requires: 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            connect.append(char((m_resolver >> shift) & 0xff));
        appendBigEndian16(connect, kNamePort);
        return { State::Going, connect };
    }
    return {};
}

// Each label follows its length byte; empty labels and those over the DNS limit of 63 bytes are
// left out. For "ab.invalid" the query is 2 + 10 + 11 + 5 = 28 bytes, so the frame starts with 00
// 1c.
QByteArray FarSideConversation::nameQuery(quint16 queryId, const QByteArray &name)
{
    QByteArray query;
    appendBigEndian16(query, queryId);
    query.append(QByteArray::fromHex("01000001000000000000")); // recursion desired, one question
    for (const QByteArray &label : name.split('.')) {
        if (label.isEmpty() || label.size() > 63)
            continue;
        query.append(char(label.size())).append(label);
    }
    query.append(QByteArray::fromHex("0000010001")); // the root, A, IN
    QByteArray framed;
    appendBigEndian16(framed, quint16(query.size()));
    return framed + query;
}

QByteArray FarSideNameQuestion::randomName()
{
    QByteArray label;
    for (int i = 0; i < 20; ++i)
        label.append(char('a' + QRandomGenerator::system()->bounded(26)));
    return label + QByteArrayLiteral(".invalid");
}

FarSideNameQuestion::FarSideNameQuestion(const FarSideRoute &route, const QHostAddress &resolver,
                                         std::function<void(bool)> done, QObject *parent, int waitMs)
    : QObject(parent), m_socket(new QTcpSocket(this)),
      m_conversation(route.user, route.password, resolver, quint16(QRandomGenerator::system()->bounded(0x10000)),
                     randomName()),
      m_done(std::move(done))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] { finish(false); });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        const QByteArray opening = m_conversation.opening();
        if (opening.isEmpty())
            finish(false);
        else
            m_socket->write(opening);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &FarSideNameQuestion::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { finish(false); });
    // The timer starts before the connection attempt, so the wait covers connecting as well as the
    // conversation. A zero or negative wait becomes 1 ms.
    m_wait.start(qMax(1, waitMs));
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), route.socksPort);
}

void FarSideNameQuestion::onReadyRead()
{
    const FarSideConversation::Step step = m_conversation.feed(m_socket->read(kMostHeld));
    if (step.state != FarSideConversation::State::Going) {
        finish(step.state == FarSideConversation::State::Answered);
        return;
    }
    if (!step.send.isEmpty())
        m_socket->write(step.send);
    // Bytes beyond the read limit may already sit in the socket, and readyRead need not fire again
    // for them, so another pass is queued.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &FarSideNameQuestion::onReadyRead);
}

// The flag and the disconnect come before abort, which can emit disconnected and would otherwise
// lead back here. The callback runs while the object still exists; deleteLater then removes it, so
// no pointer to it may be kept beyond that.
void FarSideNameQuestion::finish(bool answered)
{
    if (m_finished)
        return;
    m_finished = true;
    m_wait.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    if (m_done)
        m_done(answered);
    deleteLater();
}

} // namespace corvel
