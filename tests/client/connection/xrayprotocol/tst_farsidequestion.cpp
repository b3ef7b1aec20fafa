/*
 * Checks at two levels how a DNS query is put to a resolver through a SOCKS5 proxy. The
 * conversation is first driven without sockets, by feeding it reply chunks and comparing what it
 * sends after each one and the state it ends in. The whole question then runs over loopback TCP
 * against a small scripted proxy, which walks through greeting, account, CONNECT and query and
 * then ends as the test chose. The remaining tests cover the random names, over-long accounts and
 * the choice of resolvers from a configuration.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "client/connection/xrayprotocol/farsidequestion.h"

using namespace corvel;

namespace {

const QHostAddress kResolver(QStringLiteral("9.9.9.9"));
constexpr quint16 kQueryId = 0x4b59;
const QByteArray kName = QByteArrayLiteral("abc.invalid");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The name server's answer over TCP to a query with the id: its length,
// then a header saying it answers (here that the name does not exist).
QByteArray answerTo(quint16 id)
{
    // The id goes first, high byte first: 0x4b59 becomes 4b 59. With the 27 bytes added below the
    // message is 29 bytes, so the frame's length reads 00 1d. Only the low length byte is set,
    // which is enough for messages under 256 bytes.
    QByteArray header(2, '\0');
    header[0] = char(id >> 8);
    header[1] = char(id & 0xff);
    header += hex("818300010000000000000361626307696e76616c69640000010001");
    QByteArray framed(2, '\0');
    framed[1] = char(header.size());
    return framed + header;
}

// The core's side of the SOCKS conversation, as the test tells it to end.
class FakeCore : public QObject
{
public:
    // GrantsThenSilence has no branch of its own in onRead: the query is taken and nothing
    // follows, with the connection left open.
    enum class Ending { FarSideAnswers, GrantsThenCloses, RefusesTheConnect, GrantsThenSilence, AnswersAnotherId };

    explicit FakeCore(Ending ending) : m_ending(ending)
    {
        // No port is given, so the system picks a free one and port() reports it. The held bytes
        // and the step are not reset for a new connection, so one instance serves one
        // conversation.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray query() const { return m_query; }

private:
    void onRead()
    {
        // TCP may split or join what the client wrote, so bytes are gathered here until the
        // current step is complete.
        m_held += m_socket->readAll();
        // Each step waits for the reply to the last: one step at a time, of
        // known sizes (the account is "user", "password").
        if (m_step == 3 && m_held.size() < 2)
            return;
        // The greeting is 3 bytes; the account is 1 + 1 + 4 + 1 + 8 = 15; a CONNECT to an IPv4
        // address is 4 + 4 + 2 = 10. The query carries its own length, so its second byte must
        // have arrived before it is read: 29 there means 31 bytes in all.
        const qsizetype need = m_step == 0 ? 3 : m_step == 1 ? 15 : m_step == 2 ? 10 : 2 + quint8(m_held.at(1));
        if (m_held.size() < need)
            return;
        const QByteArray step = m_held.left(need);
        m_held.remove(0, need);
        // The switch uses the step just completed, while the increment makes the next read expect
        // the following one.
        switch (m_step++) {
        case 0:
            m_socket->write(hex("0502"));
            break;
        case 1:
            m_socket->write(hex("0100"));
            break;
        case 2:
            m_socket->write(m_ending == Ending::RefusesTheConnect ? hex("05050001000000000000") : hex("050000017f0000011f90"));
            break;
        default:
            // The stored query still has its two length bytes, so the id sits at offsets 2 and 3.
            // The casts to quint8 keep a byte above 0x7f from turning negative. For the wrong id
            // the lowest bit is flipped, so 0x4b59 would come back as 0x4b58.
            m_query = step;
            if (m_ending == Ending::FarSideAnswers)
                m_socket->write(answerTo(quint16((quint8(step.at(2)) << 8) | quint8(step.at(3)))));
            else if (m_ending == Ending::AnswersAnotherId)
                m_socket->write(answerTo(quint16((quint8(step.at(2)) << 8) | quint8(step.at(3))) ^ 1));
            else if (m_ending == Ending::GrantsThenCloses)
                m_socket->disconnectFromHost();
            break;
        }
    }

    const Ending m_ending;
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_held;
    QByteArray m_query;
    int m_step = 0;
};

} // namespace

// The data tables carry these enums inside QVariant, which needs them known as metatypes.
Q_DECLARE_METATYPE(FarSideConversation::State)
Q_DECLARE_METATYPE(FakeCore::Ending)

// The question the liveness watch asks the far side of an Xray tunnel: only
// the far side's name server answering the query counts; what the core says
// itself (a granted CONNECT, a refusal, a close) never does.
class TestFarSideQuestion : public QObject
{
    Q_OBJECT

private slots:
    // Each row: what comes back, in chunks; what was sent in answer to each
    // chunk, and how the conversation ended.
    void conversation_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<FarSideConversation::State>("state");
        const QByteArray account = hex("010475736572") + QByteArray(1, 8) + QByteArrayLiteral("password");
        // The last two bytes are port 53, after the four address bytes of 9.9.9.9.
        const QByteArray connect = hex("050100010909090900" "35");
        // The expected query comes from the class itself, so the rows check when it is sent, not
        // how its bytes are laid out.
        const QByteArray query = FarSideConversation::nameQuery(kQueryId, kName);
        using State = FarSideConversation::State;
        QTest::newRow("the far side answers") << QStringLiteral("user")
            << QList<QByteArray> { hex("0502"), hex("0100"), hex("050000017f0000011f90"), answerTo(kQueryId) }
            << QList<QByteArray> { account, connect, query, {} } << State::Answered;
        // The grant here names its bound address as a host name, "host", spread over four chunks.
        // The query may go out only once the port's two bytes are in, or the rest of the grant
        // would be taken for the answer.
        QTest::newRow("without an account, torn everywhere") << QString()
            << QList<QByteArray> { hex("05"), hex("00"), hex("0500"), hex("0003"), hex("04686f7374"), hex("0035"),
                                   answerTo(kQueryId).left(5), answerTo(kQueryId).mid(5) }
            << QList<QByteArray> { {}, connect, {}, {}, {}, query, {}, {} } << State::Answered;
        // A grant settles nothing, so the state stays open until an answer, a close or the end of
        // the wait.
        QTest::newRow("a granted CONNECT alone is the core's") << QStringLiteral("user")
            << QList<QByteArray> { hex("0502"), hex("0100"), hex("050000017f0000011f90") }
            << QList<QByteArray> { account, connect, query } << State::Going;
        QTest::newRow("the core refuses the CONNECT") << QStringLiteral("user")
            << QList<QByteArray> { hex("0502"), hex("0100"), hex("05040001000000000000") }
            << QList<QByteArray> { account, connect, {} } << State::Unanswered;
        QTest::newRow("the account refused") << QStringLiteral("user") << QList<QByteArray> { hex("0502"), hex("0101") }
                                             << QList<QByteArray> { account, {} } << State::Unanswered;
        QTest::newRow("no method accepted") << QStringLiteral("user") << QList<QByteArray> { hex("05ff") }
                                            << QList<QByteArray> { {} } << State::Unanswered;
        QTest::newRow("an answer to another query") << QStringLiteral("user")
            << QList<QByteArray> { hex("0502"), hex("0100"), hex("050000017f0000011f90"), answerTo(kQueryId + 1) }
            << QList<QByteArray> { account, connect, query, {} } << State::Unanswered;
        // The 14 bytes are the length and the DNS header. The id matches but the header does not
        // mark a response, and that alone settles it without the rest of the message.
        QTest::newRow("a query sent back is no answer") << QString()
            << QList<QByteArray> { hex("0500"), hex("050000017f0000011f90"), query.left(14) }
            << QList<QByteArray> { connect, query, {} } << State::Unanswered;
        // The length of the address depends on its kind, so with an unknown kind the end of the
        // reply cannot be found.
        QTest::newRow("an unknown address kind") << QString() << QList<QByteArray> { hex("0500"), hex("0500000900") }
                                                 << QList<QByteArray> { connect, {} } << State::Unanswered;
    }
    void conversation()
    {
        QFETCH(QString, user);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(FarSideConversation::State, state);
        FarSideConversation conversation(user, QStringLiteral("password"), kResolver, kQueryId, kName);
        // The greeting offers a single method: 02, user and password, when there is a user,
        // otherwise 00, no authentication.
        QCOMPARE(conversation.opening(), user.isEmpty() ? hex("050100") : hex("050102"));
        QList<QByteArray> answered;
        FarSideConversation::State last = FarSideConversation::State::Going;
        for (const QByteArray &chunk : chunks) {
            const FarSideConversation::Step step = conversation.feed(chunk);
            answered << step.send;
            last = step.state;
        }
        // One entry is kept for each chunk, empty where nothing was due, so a message sent a chunk
        // too early or too late fails even if the bytes are right.
        QCOMPARE(answered, sent);
        QCOMPARE(last, state);
    }

    void anOverLongAccountIsNotSpoken()
    {
        // SOCKS5 gives the user name's length in one byte, so 255 is the limit and 256 is one too
        // many. An empty opening shows the refusal before anything is sent.
        FarSideConversation conversation(QString(256, u'u'), QStringLiteral("password"), kResolver, kQueryId, kName);
        QVERIFY(conversation.opening().isEmpty());
    }

    // A never-seen name under one no resolver holds.
    void namesAreNew()
    {
        const QByteArray first = FarSideNameQuestion::randomName();
        QVERIFY(first.endsWith(".invalid"));
        QVERIFY(first != FarSideNameQuestion::randomName());
    }

    // One question against a core of the test's on the loopback: answered
    // only by the answer to its query.
    void question_data()
    {
        QTest::addColumn<FakeCore::Ending>("ending");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the far side answers") << FakeCore::Ending::FarSideAnswers << true;
        QTest::newRow("the core grants, then closes (the server gone)") << FakeCore::Ending::GrantsThenCloses << false;
        QTest::newRow("the core refuses the connect") << FakeCore::Ending::RefusesTheConnect << false;
        QTest::newRow("an answer to another query") << FakeCore::Ending::AnswersAnotherId << false;
    }
    void question()
    {
        QFETCH(FakeCore::Ending, ending);
        QFETCH(bool, answered);
        FakeCore core(ending);
        QObject owner;
        QList<bool> done;
        // The question belongs to owner, and no pointer is kept. Its 60 s wait is longer than the
        // 30 s the test allows, so running out of time cannot pass for a proper "no".
        new FarSideNameQuestion({ core.port(), QStringLiteral("user"), QStringLiteral("password"), {} }, kResolver,
                                [&](bool yes) { done << yes; }, &owner, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
        QCOMPARE(done.constFirst(), answered);
        // The question must remove itself after reporting, which may happen only on a later turn
        // of the event loop.
        QTRY_COMPARE(owner.children().size(), 0);
        // A refused CONNECT ends things before the query is sent. Otherwise the label "invalid" is
        // readable in the query, since DNS writes labels as plain text behind a length byte.
        if (ending != FakeCore::Ending::RefusesTheConnect)
            QVERIFY(core.query().contains("invalid"));
    }

    // A core that grants the connect and then says nothing: the question
    // ends unanswered once its wait is over.
    void aSilentCoreEndsTheQuestionAtItsWait()
    {
        FakeCore core(FakeCore::Ending::GrantsThenSilence);
        QObject owner;
        QList<bool> done;
        new FarSideNameQuestion({ core.port(), QStringLiteral("user"), QStringLiteral("password"), {} }, kResolver,
                                [&](bool yes) { done << yes; }, &owner, 200);
        // Comparing the whole list demands a single report of false; the 30 s is only room for a
        // slow machine beyond the 200 ms wait.
        QTRY_COMPARE_WITH_TIMEOUT(done, QList<bool> { false }, 30000);
    }

    void resolversComeFromTheDocument()
    {
        const QList<QHostAddress> fallback { QHostAddress(QStringLiteral("198.51.100.53")) };
        const QJsonObject document { { "dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1", QJsonObject { { "address", "9.9.9.9" } },
                                                                                   "localhost", "2606:4700::1111", "1.1.1.1" } } } } };
        QCOMPARE(FarSideRoute::resolversOf(document, fallback),
                 (QList<QHostAddress> { QHostAddress(QStringLiteral("1.1.1.1")), QHostAddress(QStringLiteral("9.9.9.9")) }));
        QCOMPARE(FarSideRoute::resolversOf({}, fallback), fallback);
    }
};

QTEST_GUILESS_MAIN(TestFarSideQuestion)
#include "tst_farsidequestion.moc"
