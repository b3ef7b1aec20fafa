#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace corvel {

// Where the liveness watch's question goes: the proxy core's SOCKS inbound
// with its account, and the resolvers beyond the server that the core's own
// resolver asks.
struct FarSideRoute
{
    quint16 socksPort = 0;
    QString user;
    QString password;
    QList<QHostAddress> resolvers;

    // The IPv4 resolvers of an engine document's "dns" section, in order;
    // `fallback` when it names none.
    static QList<QHostAddress> resolversOf(const QJsonObject &engineDocument, const QList<QHostAddress> &fallback);
};

// The conversation of one question on its connection to the core's SOCKS
// inbound: the greeting, the account, a CONNECT to the resolver's port 53,
// then a name query over TCP. Only the name server's answer to that query,
// with the query's id, is the far side's; everything before it is the
// core's own (it grants a CONNECT before its outbound has reached the
// server), and a refusal by the core ends the conversation unanswered.
// Holds at most a few hundred bytes, whatever comes back.
class FarSideConversation
{
public:
    enum class State { Going, Answered, Unanswered };
    struct Step
    {
        State state = State::Going;
        // What to send next; empty when nothing is due.
        QByteArray send;
    };

    FarSideConversation(const QString &user, const QString &password, const QHostAddress &resolver, quint16 queryId,
                        const QByteArray &name);

    // The greeting; empty when the account cannot be spoken (over 255 bytes).
    QByteArray opening() const;
    // What came back, in any chunks.
    Step feed(const QByteArray &chunk);

    // A query for the name's A record, with the id, as sent over TCP (its
    // length first).
    static QByteArray nameQuery(quint16 queryId, const QByteArray &name);

private:
    enum class Stage { Method, Account, Connect, Answer, Done };
    Step advance();
    Step end(State state);

    QByteArray m_user;
    QByteArray m_password;
    quint32 m_resolver = 0;
    quint16 m_queryId = 0;
    QByteArray m_name;
    Stage m_stage = Stage::Method;
    QByteArray m_buffer;
};

// One question of the liveness watch to the far side of an Xray tunnel: a
// lookup of a name never asked before, over TCP, through the core's SOCKS
// inbound, to a resolver beyond the server. The core sends no TCP to port 53
// to its own resolver, so neither it nor a cache on this side can answer,
// and an answer of any kind, a refusal included, can only have crossed the
// server. Ends once: answered, or not within the wait; then goes.
class FarSideNameQuestion : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAnswerWaitMs = 10000;

    FarSideNameQuestion(const FarSideRoute &route, const QHostAddress &resolver, std::function<void(bool)> done,
                        QObject *parent, int waitMs = kAnswerWaitMs);

    // A name of random letters under a name no resolver can hold.
    static QByteArray randomName();

private:
    void onReadyRead();
    void finish(bool answered);

    QTcpSocket *m_socket;
    FarSideConversation m_conversation;
    std::function<void(bool)> m_done;
    QTimer m_wait;
    bool m_finished = false;
};

} // namespace corvel
