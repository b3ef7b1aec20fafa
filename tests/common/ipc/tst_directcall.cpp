// The call a direct caller writes, against what Qt's own stream writes for
// the same call, and the reading of its answer, against answers Qt's stream
// writes and damaged ones.
#include <QTest>

#include <QDataStream>
#include <QVariant>

#include "common/ipc/directcall.h"

using namespace corvel;

namespace {

QDataStream &useProtocol(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_2);
    stream.setByteOrder(QDataStream::LittleEndian);
    return stream;
}

// An answer's bytes after its length, as the service's stream writes them.
QByteArray answerBody(quint16 kind, const QString &object, qint32 serial, const QVariant &value)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    useProtocol(out) << kind << object << serial << value;
    return body;
}

} // namespace

class TestDirectCall : public QObject
{
    Q_OBJECT
private slots:
    void messageIsTheReplicasCall()
    {
        QByteArray expected;
        QDataStream out(&expected, QIODevice::WriteOnly);
        useProtocol(out) << quint32(0) << quint16(6) << QStringLiteral("IpcInterface") << qint32(0) << qint32(4)
                         << QVariantList() << qint32(1073741825) << qint32(-1);
        const quint32 length = quint32(expected.size() - 4);
        expected[0] = char(length & 0xff);
        expected[1] = char((length >> 8) & 0xff);
        QCOMPARE(DirectCall::message(u"IpcInterface", 4, 1073741825).toHex(), expected.toHex());
    }

    void readAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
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
        QTest::newRow("the value cut off") << trueAnswer.chopped(1) << true << false;
        QTest::newRow("another call's answer") << answerBody(7, object, 43, QVariant(true)) << false << false;
        QTest::newRow("another object's answer")
                << answerBody(7, QStringLiteral("IpcIkev2Interface"), 42, QVariant(true)) << false << false;
        QTest::newRow("a name one letter shorter") << answerBody(7, QStringLiteral("IpcInterfac"), 42, QVariant(true))
                                                   << false << false;
        QTest::newRow("a signal") << answerBody(5, object, 42, QVariant(true)) << false << false;
        QTest::newRow("a null name") << answerBody(7, QString(), 42, QVariant(true)) << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("the name's length past the end") << QByteArray::fromHex("0700ffffff7f4900") << false << false;
    }
    void readAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isTheAnswer);
        QFETCH(bool, value);
        const DirectCall::Answer answer = DirectCall::readAnswer(body, u"IpcInterface", 42);
        QCOMPARE(answer.isTheAnswer, isTheAnswer);
        QCOMPARE(answer.value, value);
    }
};

QTEST_GUILESS_MAIN(TestDirectCall)
#include "tst_directcall.moc"
