/*
 * Checks the VICI wire format in both directions: ViciMessage for the nested content, ViciPacket
 * for the type, name and length around it. The helpers build the expected bytes by hand, so
 * encoder and decoder are measured against the format and not merely against each other. In both
 * classes, input that cannot be encoded gives an empty array, and bytes that cannot be decoded
 * give an empty optional.
 */
#include <QTest>

#include "platform/strongswan/vicimessage.h"

using corvel::platform::ViciMessage;
using corvel::platform::ViciPacket;

namespace {

// A value has a two-byte length, high byte first: "bc" becomes 00 02 62 63.
QByteArray value(const QByteArray &v)
{
    return QByteArray(1, char(v.size() >> 8)) + char(v.size() & 0xff) + v;
}

// A name has a one-byte length: "conn" becomes 04 followed by its four letters.
QByteArray name(const QByteArray &n)
{
    return QByteArray(1, char(n.size())) + n;
}

// success = yes, a list and a nested section, as charon encodes them.
QByteArray charonAnswer()
{
    // The leading bytes mark the elements: 1 and 2 open and close a section, 3 is a key with its
    // value, 4 and 6 open and close a list, and 5 is a list item.
    return "\x03" + name("success") + value("yes") + "\x04" + name("certs") + "\x05" + value("a") + "\x05"
           + value("bc") + "\x06" + "\x01" + name("conn") + "\x03" + name("version") + value("2") + "\x02";
}

} // namespace

class TestViciMessage : public QObject
{
    Q_OBJECT

private slots:
    void decodesCharonsEncoding()
    {
        const std::optional<ViciMessage> message = ViciMessage::decode(charonAnswer());
        QVERIFY(message);
        QVERIFY(message->succeeded());
        QCOMPARE(message->list("certs"), QList<QByteArray>({ "a", "bc" }));
        QVERIFY(message->section("conn"));
        QCOMPARE(message->section("conn")->value("version"), QByteArray("2"));
        QCOMPARE(message->sectionNames(), QList<QByteArray>({ "conn" }));
        // Encoding again must give the same bytes, so decoding has to keep the order of the
        // elements.
        QCOMPARE(message->encode(), charonAnswer());
    }

    void roundTripsBinaryValues()
    {
        ViciMessage inner;
        // The explicit size keeps the data whole; without it the array would end at the first zero
        // byte. The empty list must also survive as a list.
        inner.add("data", QByteArray("\x00\x01\xff", 3)).addList("empty", {});
        ViciMessage message;
        // 65535 is the largest length that two bytes can hold.
        message.addSection("outer", ViciMessage().addSection("inner", inner)).add("k", QByteArray(65535, 'x'));
        const std::optional<ViciMessage> decoded = ViciMessage::decode(message.encode());
        QVERIFY(decoded);
        QCOMPARE(*decoded, message);
    }

    void refusesWhatCannotBeSent()
    {
        // One past each limit: 65536 does not fit the two-byte length of a value, nor 256 the
        // one-byte length of a name. Empty names are refused too.
        QVERIFY(ViciMessage().add("k", QByteArray(65536, 'x')).encode().isEmpty());
        QVERIFY(ViciMessage().add(QByteArray(256, 'k'), "v").encode().isEmpty());
        QVERIFY(ViciMessage().add("", "v").encode().isEmpty());
        QVERIFY((ViciPacket { ViciPacket::CommandRequest, QByteArray(), {} }.frame().isEmpty()));
    }

    void refusesMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray answer = charonAnswer();
        QTest::newRow("unknown element") << QByteArray("\x07", 1);
        QTest::newRow("section never closed") << QByteArray("\x01" + name("s"));
        QTest::newRow("section end without start") << QByteArray("\x02", 1);
        QTest::newRow("value past the end") << QByteArray("\x03" + name("k") + "\x00\x05" + "abc");
        QTest::newRow("empty name") << QByteArray("\x03\x00\x00\x00", 4);
        QTest::newRow("list never closed") << QByteArray("\x04" + name("l") + "\x05" + value("a"));
        // The list is properly closed, so the misplaced key-value is the only thing wrong.
        QTest::newRow("key-value inside a list") << QByteArray("\x04" + name("l") + "\x03" + name("k") + value("v") + "\x06");
        // The byte cut off is the end of the "conn" section, which leaves that section open.
        QTest::newRow("truncated answer") << answer.left(answer.size() - 1);
        QByteArray deep;
        // Counting up to and including kMaxDepth opens one section too many. The second loop
        // closes them all, so only the depth is at fault.
        for (int i = 0; i <= ViciPacket::kMaxDepth; ++i)
            deep += "\x01" + name("s");
        for (int i = 0; i <= ViciPacket::kMaxDepth; ++i)
            deep += "\x02";
        QTest::newRow("nested too deep") << deep;
    }

    void refusesMalformedMessages()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!ViciMessage::decode(bytes));
    }

    void framesPackets_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        // The type byte 0 is built by count, because a string literal holding it would be taken as
        // empty.
        QTest::newRow("request") << int(ViciPacket::CommandRequest) << QByteArray(QByteArray(1, 0) + name("version")) << true;
        QTest::newRow("response") << int(ViciPacket::CommandResponse) << QByteArray("\x01" + charonAnswer()) << true;
        QTest::newRow("event") << int(ViciPacket::Event) << QByteArray("\x07" + name("ike-updown") + charonAnswer())
                               << true;
        QTest::newRow("confirm") << int(ViciPacket::EventConfirm) << QByteArray("\x05", 1) << true;
        // A confirmation consists of its type byte alone, so any further byte makes it invalid.
        QTest::newRow("confirm with a tail") << int(ViciPacket::EventConfirm) << QByteArray("\x05\x00", 2) << false;
        QTest::newRow("unknown type") << 0 << QByteArray("\x08", 1) << false;
        QTest::newRow("event without a name") << int(ViciPacket::Event) << QByteArray("\x07\x00", 2) << false;
        // The name claims 9 bytes and 3 follow. The literal is split because "abc" would otherwise
        // be read as more digits of the hexadecimal escape.
        QTest::newRow("name past the end") << int(ViciPacket::Event) << QByteArray("\x07\x09" "abc") << false;
        QTest::newRow("empty") << 0 << QByteArray() << false;
    }

    void framesPackets()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        // parse() takes the body without the length prefix, which frame() puts in front again.
        const std::optional<ViciPacket> packet = ViciPacket::parse(body);
        QCOMPARE(bool(packet), valid);
        if (!valid)
            return;
        QCOMPARE(int(packet->type), type);
        const QByteArray frame = packet->frame();
        QCOMPARE(frame.mid(4), body);
        // Compares the low two bytes of the big-endian length, enough for these short bodies: the
        // request has 1 + 1 + 7 = 9 bytes. The casts keep bytes above 127 from turning negative.
        QCOMPARE(qsizetype(quint8(frame.at(3))) | (qsizetype(quint8(frame.at(2))) << 8), body.size());
    }

    void refusesOversizedPackets()
    {
        ViciMessage big;
        // Nine values of 65000 bytes make 585000. Each fits its own length field, so it is the
        // size of the whole packet that is refused.
        for (int i = 0; i < 9; ++i)
            big.add("k", QByteArray(65000, 'x'));
        QVERIFY((ViciPacket { ViciPacket::CommandRequest, "load-conn", big }.frame().isEmpty()));
        QVERIFY(!ViciPacket::parse(QByteArray(ViciPacket::kMaxSize + 1, '\x01')));
    }
};

QTEST_GUILESS_MAIN(TestViciMessage)
#include "tst_vicimessage.moc"
