/*
 * Hand-built Qt Remote Objects messages are put before the gate for the main interface and the
 * gate for the process interface, and the verdict is compared with the expected one. A data row
 * holds a complete message and whether it may pass; the test function cuts off the length field
 * and asks the gate. Slot numbers and size limits of the main interface are looked up in the
 * generated contract and in the gate's own table of bounds, so its rows follow a change there. A
 * separate check ties that table to the contract.
 */
#include <QTest>

#include <QMetaMethod>

#include <algorithm>

#include "common/ipc/rep_ipc_interface_source.h"
#include "service/ipc/remoteobjectsgate.h"
#include "tests/service/ipc/remoteobjectspacket.h"

using corvel::RemoteObjectsGate;
namespace packet = remoteobjectspacket;
using packet::variant;

namespace {

// The message after its length field, as the gate is given it.
QByteArray body(const QByteArray &message)
{
    // The length field is four bytes. A message that is nothing but this field becomes an empty
    // array, which is how the row for an empty message reaches the gate.
    return message.mid(4);
}

// Count and elements are passed separately so that a row can make them disagree, such as
// 0xFFFFFFF0 announced and a single address of five bytes given.
QByteArray hostAddresses(const QByteArray &typeName, const QByteArray &elementName, quint32 count,
                         const QByteArray &elements)
{
    // Qt Remote Objects' form of a list of a type outside Qt's own.
    QByteArray inner;
    {
        // The stream writes into inner through a buffer of its own, so it is closed before the
        // elements are appended to the array directly.
        QDataStream out(&inner, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_2);
        out << elementName << count;
    }
    // The elements are already in stream form. Sent through the stream as a QByteArray they would
    // get a length of their own between the count and the first address.
    inner += elements;
    return packet::stream([&](QDataStream &out) {
        // The literal goes out as a const char*, which QDataStream writes with its closing zero
        // counted in the length. The names and the inner block are QByteArrays and go out with a
        // plain length and no closing zero.
        out << "QRemoteObjectPackets::QSQ_" << typeName << QByteArray("QHostAddress") << inner;
    });
}

// QHostAddress in stream form: the protocol byte, 0 for IPv4, then the address with its high byte
// first. 0x01020304 gives the five bytes 00 01 02 03 04, which is 1.2.3.4.
QByteArray ipv4(quint32 address)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint8(0) << address;
    return bytes;
}

// The number the replica gives the main object's slot of that name, as the
// contract declares them; one beyond the last for a name it does not hold.
qint32 mainSlot(const char *name)
{
    const QMetaObject &source = IpcInterfaceSource::staticMetaObject;
    qint32 number = 0;
    // Starting at methodOffset() leaves out what the class inherits from QObject, which would
    // shift the numbers.
    for (int index = source.methodOffset(); index < source.methodCount(); ++index) {
        const QMetaMethod method = source.method(index);
        // Signals take no number. For a signal, slot a, another signal and slot b, a is 0 and b is
        // 1.
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            continue;
        if (method.name() == name)
            return number;
        ++number;
    }
    // Here number equals the count of slots, so it is the first invalid one. A row that expects a
    // refusal for its arguments needs a name the contract holds, or the slot number alone gets it
    // refused.
    return number;
}

// The bound the main interface gives that parameter of the slot.
qsizetype mainBound(const char *slot, int parameter)
{
    for (const RemoteObjectsGate::ParameterBound &bound : RemoteObjectsGate::mainInterfaceBounds()) {
        if (bound.slot == slot && bound.parameter == parameter)
            return bound.most;
    }
    // Zero means no such bound. It cannot be mistaken for a listed one, since
    // everyBoundIsOfASlotsParameter requires those to be above zero.
    return 0;
}

// A list of that many null strings, four bytes each.
QByteArray nullStrings(qsizetype count)
{
    // Four bytes of 0xff are the length QDataStream writes for a null string, with no text after
    // it. Three entries take 4 + 12 bytes, so a list can reach its bound in a small message.
    return variant(packet::StringList, packet::u32(quint32(count)) + QByteArray(4 * count, '\xff'));
}

// A JSON object of exactly that many bytes.
QByteArray jsonObjectOfBytes(qsizetype size)
{
    // The frame around the filler is eight bytes, six before it and two after, so size must be at
    // least 8. A size of 10 gives {"a":"xx"}. The four-byte length in front is not part of the
    // size.
    const QByteArray json = "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}";
    return variant(packet::JsonObject, packet::u32(quint32(json.size())) + json);
}

} // namespace

// The gate before Qt Remote Objects: the packets the client's replicas send
// pass (the IPC client's own tests send each through it, against the test
// service), and whatever else a connection sends is refused whole.
class TestRemoteObjectsGate : public QObject
{
    Q_OBJECT

private slots:
    void everyParameterOfTheContractIsRead()
    {
        QVERIFY(RemoteObjectsGate::mainInterface().readsEveryParameter());
        QVERIFY(RemoteObjectsGate::processInterface().readsEveryParameter());
    }

    // Bounds name their slot by text, so the compiler does not notice when a slot is renamed or
    // loses a parameter; this test does.
    void everyBoundIsOfASlotsParameter()
    {
        const QList<QMetaMethod> contractSlots = RemoteObjectsGate::slotsOf(IpcInterfaceSource::staticMetaObject);
        for (const RemoteObjectsGate::ParameterBound &bound : RemoteObjectsGate::mainInterfaceBounds()) {
            const bool named = std::any_of(contractSlots.cbegin(), contractSlots.cend(), [&bound](const QMetaMethod &slot) {
                // Parameters count from 0: for a slot with two of them, bounds on 0 and 1 are
                // accepted and one on 2 is not.
                return slot.name() == bound.slot && bound.parameter < slot.parameterCount();
            });
            QVERIFY2(named && bound.most > 0, bound.slot.constData());
        }
    }

    void packets_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("admitted");
        const QString main = QStringLiteral("IpcInterface");
        const QString ikev2 = QStringLiteral("IpcIkev2Interface");
        // These two arguments make a routeAddList call that passes. Many refused rows below alter
        // just one of them, so the refusal can be put down to that change.
        const QByteArray gateway = variant(packet::String, packet::text("10.0.0.1"));
        const QByteArray twoRoutes = variant(packet::StringList, packet::u32(2) + packet::text("a") + packet::text("b"));

        QTest::newRow("taking an object") << packet::message(packet::AddObject, main, QByteArray(1, '\0')) << true;
        QTest::newRow("giving it back") << packet::message(packet::RemoveObject, ikev2, {}) << true;
        QTest::newRow("a call without arguments") << packet::invoke(main, mainSlot("createPrivilegedProcess"), {}) << true;
        QTest::newRow("a call with a string and a list") << packet::invoke(main, mainSlot("routeAddList"), { gateway, twoRoutes }) << true;
        QTest::newRow("an IKEv2 request")
                << packet::invoke(ikev2, 0,
                                  { gateway, variant(packet::ByteArray, packet::u32(3) + "p12"),
                                    variant(packet::String, packet::text("pw")) })
                << true;
        // The null marker 0xffffffff is odd and larger than the message, yet it must pass, so it
        // has to be told apart before the length rules tested below apply.
        QTest::newRow("a null string") << packet::invoke(main, mainSlot("routeAddList"), { variant(packet::String, packet::u32(0xffffffffu)), twoRoutes }) << true;
        QTest::newRow("addresses") << packet::invoke(main, mainSlot("updateResolvers"), { gateway, variant(packet::User, hostAddresses("QList<QHostAddress>", "QHostAddress", 1, ipv4(0x01020304))) }) << true;
        QTest::newRow("the process pipe's object") << packet::invoke(QStringLiteral("IpcProcessInterface"), 0, {}) << false;

        QTest::newRow("a dynamic object") << packet::message(packet::AddObject, main, QByteArray(1, '\1')) << true;
        // The byte is a bool in the stream: 0 and 1 pass in the rows above, and 2 is neither.
        QTest::newRow("an object taken with a flag of 2") << packet::message(packet::AddObject, main, QByteArray(1, '\2')) << false;
        QTest::newRow("an object not published") << packet::message(packet::AddObject, "Registry", QByteArray(1, '\0')) << false;
        QTest::newRow("a packet kind no client sends") << packet::message(packet::Handshake, "QtRO 2.0", {}) << false;
        QTest::newRow("a ping") << packet::message(packet::Ping, main, {}) << false;
        // In this row and the next the length field no longer fits the bytes, but body() drops it.
        // The gate has to notice the surplus or the shortage from the packet's contents.
        QTest::newRow("a byte after the packet") << packet::invoke(main, mainSlot("createPrivilegedProcess"), {}) + '\0' << false;
        QTest::newRow("a call cut short") << packet::invoke(main, mainSlot("routeAddList"), { gateway, twoRoutes }).chopped(9) << false;
        QTest::newRow("a slot beyond the contract") << packet::invoke(main, mainSlot("no such slot"), {}) << false;
        QTest::newRow("an argument too many") << packet::invoke(main, mainSlot("createPrivilegedProcess"), { gateway }) << false;
        QTest::newRow("an argument missing") << packet::invoke(main, mainSlot("routeAddList"), { gateway }) << false;
        QTest::newRow("an argument of another type") << packet::invoke(main, mainSlot("routeAddList"), { gateway, gateway }) << false;
        // Eight bytes of 0xff, read as a signed 64-bit length, are -1.
        QTest::newRow("a QBitArray of length -1") << packet::invoke(main, mainSlot("routeAddList"), { gateway, variant(packet::BitArray, QByteArray(8, '\xff')) }) << false;
        QTest::newRow("a map holding one (the old IKEv2 request)") << packet::invoke(ikev2, 0, { variant(packet::Map, packet::bitArrayMap()) }) << false;
        // No entry follows the count, so the announced number must not be believed before it is
        // held against the bytes that are left.
        QTest::newRow("a list announcing 0xFFFFFFF0 entries") << packet::invoke(main, mainSlot("routeAddList"), { gateway, variant(packet::StringList, packet::u32(0xFFFFFFF0u)) }) << false;
        // A string's length counts bytes, two for a UTF-16 unit, so 3 cannot be right although
        // three bytes follow. The 4000 in the next row is even and fails only because the message
        // ends sooner.
        QTest::newRow("a string of odd length") << packet::invoke(main, mainSlot("routeAddList"), { variant(packet::String, packet::u32(3) + "abc"), twoRoutes }) << false;
        QTest::newRow("a string longer than the message") << packet::invoke(main, mainSlot("routeAddList"), { variant(packet::String, packet::u32(4000)), twoRoutes }) << false;
        // Built by hand to set the null flag, the byte between type and value, to 1. The admitted
        // null string above is different: its variant is not null, only the string inside is.
        QTest::newRow("a null variant") << packet::invoke(main, mainSlot("routeAddList"), { packet::u32(packet::String) + '\1' + packet::text("x"), twoRoutes }) << false;
        QTest::newRow("a bool that is 2") << packet::invoke(main, mainSlot("setLogsEnabled"), { variant(packet::Bool, QByteArray(1, '\2')) }) << false;
        // The leading 2 is QMetaObject::WriteProperty, where a method call has 0. It is refused
        // although the packet kind and the object are those of an admitted call.
        QTest::newRow("a property written") << packet::message(packet::Invoke, main, packet::u32(2) + packet::u32(0) + packet::u32(0) + packet::u32(1) + packet::u32(0xffffffffu)) << false;
        QTest::newRow("a JSON object") << packet::invoke(main, mainSlot("enablePeerTraffic"), { variant(packet::JsonObject, packet::u32(2) + "{}") }) << true;
        // The length is right and the text is valid JSON, but its top level is an array. In the
        // next row the text is a fine object and only the variant's type differs.
        QTest::newRow("JSON that is no object") << packet::invoke(main, mainSlot("enablePeerTraffic"), { variant(packet::JsonObject, packet::u32(3) + "[1]") }) << false;
        QTest::newRow("a JSON value where an object goes") << packet::invoke(main, mainSlot("enablePeerTraffic"), { variant(packet::JsonValue, packet::u32(2) + "{}") }) << false;
        const qsizetype recordBound = mainBound("enablePeerTraffic", 0);
        // The bound is inclusive: a record of exactly that many bytes passes and one more byte is
        // refused.
        QTest::newRow("a peer-traffic record at its bound") << packet::invoke(main, mainSlot("enablePeerTraffic"), { jsonObjectOfBytes(recordBound) }) << true;
        QTest::newRow("a peer-traffic record a byte over its bound") << packet::invoke(main, mainSlot("enablePeerTraffic"), { jsonObjectOfBytes(recordBound + 1) }) << false;
        // The second argument is a valid int, so the size of the record is what gets this call
        // refused.
        QTest::newRow("a kill-switch record a byte over its bound") << packet::invoke(main, mainSlot("enableKillSwitch"), { jsonObjectOfBytes(mainBound("enableKillSwitch", 0) + 1), variant(packet::Int, packet::u32(1)) }) << false;
        const qsizetype routeBound = mainBound("routeAddList", 1);
        QTest::newRow("a route list as long as the routes kept") << packet::invoke(main, mainSlot("routeAddList"), { gateway, nullStrings(routeBound) }) << true;
        QTest::newRow("a route list one longer") << packet::invoke(main, mainSlot("routeAddList"), { gateway, nullStrings(routeBound + 1) }) << false;
        QTest::newRow("a route list to delete one longer") << packet::invoke(main, mainSlot("routeDeleteList"), { gateway, nullStrings(mainBound("routeDeleteList", 1) + 1) }) << false;
        // The count is honest here, with as many addresses as announced, so only the limit on
        // resolvers can refuse it.
        QTest::newRow("resolvers one more than a link takes") << packet::invoke(main, mainSlot("updateResolvers"), { gateway, variant(packet::User, hostAddresses("QList<QHostAddress>", "QHostAddress", quint32(RemoteObjectsGate::kMaxResolvers + 1), ipv4(1).repeated(RemoteObjectsGate::kMaxResolvers + 1))) }) << false;
        // Only the outer type name differs from the admitted form; element name, count and address
        // are in order.
        QTest::newRow("addresses of another list type") << packet::invoke(main, mainSlot("updateResolvers"), { gateway, variant(packet::User, hostAddresses("QList<QBitArray>", "QHostAddress", 1, ipv4(1))) }) << false;
        QTest::newRow("addresses announcing more than they hold") << packet::invoke(main, mainSlot("updateResolvers"), { gateway, variant(packet::User, hostAddresses("QList<QHostAddress>", "QHostAddress", 0xFFFFFFF0u, ipv4(1))) }) << false;
        QTest::newRow("an address of an unknown protocol") << packet::invoke(main, mainSlot("updateResolvers"), { gateway, variant(packet::User, hostAddresses("QList<QHostAddress>", "QHostAddress", 1, QByteArray(1, '\x07'))) }) << false;
        QTest::newRow("an empty message") << packet::u32(0) << false;
    }

    void packets()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, admitted);
        QCOMPARE(RemoteObjectsGate::mainInterface().admits(body(message)), admitted);
    }

    // Slots are given as plain numbers here, not looked up by name, so a slot added ahead of them
    // in the process contract shifts them and these rows must follow.
    void processPipePackets_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("admitted");
        const QString process = QStringLiteral("IpcProcessInterface");
        // setInputChannelMode(QProcess::ForwardedInputChannel), waitForFinished(int)
        QTest::newRow("an enumeration as its int") << packet::invoke(process, 6, { variant(packet::Int, packet::u32(1)) }) << true;
        QTest::newRow("an int") << packet::invoke(process, 15, { variant(packet::Int, packet::u32(77)) }) << true;
        // Same slot and same int type as the admitted row with 1. QProcess::InputChannelMode has
        // only 0 and 1, so the gate must check the value as well as the type.
        QTest::newRow("a value the enumeration lacks") << packet::invoke(process, 6, { variant(packet::Int, packet::u32(99)) }) << false;
        // The counterpart of the process object in the main rows: neither gate admits the other's
        // object.
        QTest::newRow("the main interface's object") << packet::invoke(QStringLiteral("IpcInterface"), 0, {}) << false;
    }

    void processPipePackets()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, admitted);
        QCOMPARE(RemoteObjectsGate::processInterface().admits(body(message)), admitted);
    }
};

QTEST_GUILESS_MAIN(TestRemoteObjectsGate)
#include "tst_remoteobjectsgate.moc"
