// The call a direct caller writes and the answer the service writes, against
// what Qt's own stream writes for them, and the reading of both, against
// what Qt's stream writes and damaged messages.
#include <QTest>

#include <QDataStream>
#include <QVariant>

#include "common/ipc/directcall.h"

using namespace corvel;

namespace {

QDataStream &useProtocol(QDataStream &stream)
{
    // Both settings must be in place before the first value goes in. QDataStream is big-endian by
    // default, so without the byte order the kind 6 would come out as 00 06 instead of 06 00, and
    // the version fixes how strings and variants are laid out.
    stream.setVersion(QDataStream::Qt_6_2);
    stream.setByteOrder(QDataStream::LittleEndian);
    return stream;
}

// An answer's bytes after its length, as the service's stream writes them.
QByteArray answerBody(quint16 kind, const QString &object, qint32 serial, const QVariant &value)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // A string goes out as its byte count and then UTF-16, so "IpcInterface" takes 4 + 24 bytes.
    // With a bool as value the body is 2 + 28 + 4 + 6 = 40 bytes.
    useProtocol(out) << kind << object << serial << value;
    return body;
}

// A call's bytes after its length, as a replica's stream writes them.
QByteArray callBody(const QString &object, qint32 call, qint32 slot, const QVariantList &arguments, qint32 serial,
                    qint32 property)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // The parameter types set the field widths. An empty argument list still writes its four-byte
    // count, so a call on "IpcInterface" without arguments is 2 + 28 + 4 + 4 + 4 + 4 + 4 = 50
    // bytes.
    useProtocol(out) << quint16(6) << object << call << slot << arguments << serial << property;
    return body;
}

} // namespace

// Expected bytes come from QDataStream through the helpers above, so a layout error in DirectCall
// can't cancel itself out by being made in both writing and reading.
class TestDirectCall : public QObject
{
    Q_OBJECT
private slots:
    void messageIsTheReplicasCall()
    {
        QByteArray expected;
        QDataStream out(&expected, QIODevice::WriteOnly);
        // The leading zero holds the place of the length, which is known once the rest is written.
        // The casts matter: the stream picks each field's width from its type.
        useProtocol(out) << quint32(0) << quint16(6) << QStringLiteral("IpcInterface") << qint32(0) << qint32(4)
                         << QVariantList() << qint32(1073741825) << qint32(-1);
        // The length doesn't count its own four bytes: 54 written gives 50.
        const quint32 length = quint32(expected.size() - 4);
        // Low byte first, 50 becoming 32 00 in hex. The upper two bytes keep the zeros written
        // above, which holds for any length under 65536.
        expected[0] = char(length & 0xff);
        expected[1] = char((length >> 8) & 0xff);
        QCOMPARE(DirectCall::message(u"IpcInterface", 4, 1073741825).toHex(), expected.toHex());
    }

    void answerIsTheHostsAnswer_data()
    {
        QTest::addColumn<bool>("value");
        QTest::newRow("true") << true;
        QTest::newRow("false") << false;
    }
    void answerIsTheHostsAnswer()
    {
        QFETCH(bool, value);
        const QByteArray body = answerBody(7, QStringLiteral("IpcInterface"), 1073741825, QVariant(value));
        QByteArray expected(4, '\0');
        // One byte is enough for the length while the body stays under 256 bytes; here it is 40.
        expected[0] = char(body.size());
        QCOMPARE(DirectCall::answer(u"IpcInterface", 1073741825, value).toHex(), (expected + body).toHex());
    }

    void readCall_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("slot");
        // A slot of -1 marks a body that must be refused; the serial of such a row isn't compared.
        QTest::addColumn<int>("serial");
        const QString object = QStringLiteral("IpcInterface");
        const QByteArray call = callBody(object, 0, 4, {}, 77, -1);
        QTest::newRow("a call that takes nothing") << call << 4 << 77;
        // Zero is a valid slot and a valid serial, so neither may be taken for "missing".
        QTest::newRow("the first slot, serial 0") << callBody(object, 0, 0, {}, 0, -1) << 0 << 0;
        // message() puts the length in front and readCall() takes the body alone, hence the four
        // bytes dropped.
        QTest::newRow("as the direct caller writes it")
                << DirectCall::message(object, 9, 1073741830).mid(4) << 9 << 1073741830;
        QTest::newRow("with an argument") << callBody(object, 0, 4, { QVariant(1) }, 77, -1) << -1 << -1;
        QTest::newRow("a property written") << callBody(object, 1, 4, {}, 77, -1) << -1 << -1;
        QTest::newRow("a property index") << callBody(object, 0, 4, {}, 77, 0) << -1 << -1;
        QTest::newRow("no answer waited for") << callBody(object, 0, 4, {}, -1, -1) << -1 << -1;
        QTest::newRow("a negative slot") << callBody(object, 0, -1, {}, 77, -1) << -1 << -1;
        QTest::newRow("another object") << callBody(QStringLiteral("IpcIkev2Interface"), 0, 4, {}, 77, -1) << -1 << -1;
        // The char literal appends a real zero byte; the string "\0" would append nothing.
        QTest::newRow("a byte after the call") << call + '\0' << -1 << -1;
        QTest::newRow("cut off") << call.chopped(1) << -1 << -1;
        QTest::newRow("an answer") << answerBody(7, object, 77, QVariant(true)) << -1 << -1;
        QTest::newRow("empty") << QByteArray() << -1 << -1;
        // Kind 6, then a name length of 0x7fffffff with two bytes behind it. The reader has to
        // check the length against what is left, without a sum that overflows.
        QTest::newRow("the name's length past the end") << QByteArray::fromHex("0600ffffff7f4900") << -1 << -1;
    }
    void readCall()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, slot);
        QFETCH(int, serial);
        const std::optional<DirectCall::Call> call = DirectCall::readCall(body, u"IpcInterface");
        QCOMPARE(call.has_value(), slot >= 0);
        if (call) {
            QCOMPARE(call->slotNumber, slot);
            QCOMPARE(call->serial, qint32(serial));
        }
    }

    void readAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Two separate results: whether kind, object and serial match the awaited call, and the
        // bool it carries. A matching message with an unusable value still counts as the answer
        // and reads as false.
        QTest::addColumn<bool>("isTheAnswer");
        QTest::addColumn<bool>("value");
        const QString object = QStringLiteral("IpcInterface");
        const QByteArray trueAnswer = answerBody(7, object, 42, QVariant(true));
        QTest::newRow("true") << trueAnswer << true << true;
        QTest::newRow("false") << answerBody(7, object, 42, QVariant(false)) << true << false;
        QTest::newRow("an int, not a bool") << answerBody(7, object, 42, QVariant(1)) << true << false;
        QTest::newRow("no value (the service refused)") << answerBody(7, object, 42, QVariant()) << true << false;
        QTest::newRow("a string") << answerBody(7, object, 42, QVariant(QStringLiteral("true"))) << true << false;
        QTest::newRow("a byte after the value") << trueAnswer + '\0' << true << false;
        // The missing byte is the bool itself; everything that identifies the answer is still
        // there.
        QTest::newRow("the value cut off") << trueAnswer.chopped(1) << true << false;
        QTest::newRow("another call's answer") << answerBody(7, object, 43, QVariant(true)) << false << false;
        QTest::newRow("another object's answer")
                << answerBody(7, QStringLiteral("IpcIkev2Interface"), 42, QVariant(true)) << false << false;
        QTest::newRow("a name one letter shorter") << answerBody(7, QStringLiteral("IpcInterfac"), 42, QVariant(true))
                                                   << false << false;
        QTest::newRow("a signal") << answerBody(5, object, 42, QVariant(true)) << false << false;
        // A null string is written as the length 0xffffffff with no text, which must not be used
        // as a byte count.
        QTest::newRow("a null name") << answerBody(7, QString(), 42, QVariant(true)) << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("the name's length past the end") << QByteArray::fromHex("0700ffffff7f4900") << false << false;
    }
    void readAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isTheAnswer);
        QFETCH(bool, value);
        // Object and serial 42 are fixed here, so the rows vary the body against them.
        const DirectCall::Answer answer = DirectCall::readAnswer(body, u"IpcInterface", 42);
        QCOMPARE(answer.isTheAnswer, isTheAnswer);
        QCOMPARE(answer.value, value);
    }
};

// A QCoreApplication is enough, since the tests work on byte arrays in memory.
QTEST_GUILESS_MAIN(TestDirectCall)
#include "tst_directcall.moc"
