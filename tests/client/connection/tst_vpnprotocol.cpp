/*
 * Tests the rules a VPN protocol object keeps whatever its transport: which state changes are
 * announced, when an error code moves the state, how running byte totals become increases, and how
 * the timeout leads to a stop. Most tests drive a FakeProtocol by hand and read what it emitted
 * from a QSignalSpy; the factory test builds the real protocol classes instead. Qt Test calls a
 * slot once per row of the _data slot with the same name. Each call makes its own protocol, so no
 * state passes from one row to the next.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/connection/ikev2/ikev2protocol.h"
#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/protocol/vpnprotocol.h"
#include "client/connection/xrayprotocol/xrayprotocol.h"
#include "common/core/containerprops.h"
#include "support/fakeprotocol.h"

using namespace corvel;

class TestVpnProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // initTestCase runs before the other slots, so the enum is known to the metatype system
        // before a spy has to store it in a QVariant.
        qRegisterMetaType<Vpn::ConnectionState>();
    }

    void stateRules_data()
    {
        // The states are set in this order on a new protocol. The emitted list must not be empty,
        // because stateRules calls last() on it.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("teardownPending");
        QTest::addColumn<QList<int>>("emitted");

        QTest::newRow("the same state twice emits once")
            << QList<int>{Vpn::Connecting, Vpn::Connecting} << false << QList<int>{Vpn::Connecting};
        QTest::newRow("disconnecting after disconnected emits nothing")
            << QList<int>{Vpn::Disconnected, Vpn::Disconnecting} << false << QList<int>{Vpn::Disconnected};
        QTest::newRow("disconnected after disconnecting is emitted")
            << QList<int>{Vpn::Disconnecting, Vpn::Disconnected} << false
            << QList<int>{Vpn::Disconnecting, Vpn::Disconnected};
        // While a teardown is pending, Error and Disconnected are both replaced by Disconnecting,
        // so Connected followed by Error is seen outside as Connected, Disconnecting.
        QTest::newRow("error during a pending teardown shows disconnecting")
            << QList<int>{Vpn::Connected, Vpn::Error} << true << QList<int>{Vpn::Connected, Vpn::Disconnecting};
        QTest::newRow("disconnected during a pending teardown shows disconnecting")
            << QList<int>{Vpn::Connected, Vpn::Disconnected} << true << QList<int>{Vpn::Connected, Vpn::Disconnecting};
        QTest::newRow("a full connect")
            << QList<int>{Vpn::Preparing, Vpn::Connecting, Vpn::Connected, Vpn::Disconnecting, Vpn::Disconnected} << false
            << QList<int>{Vpn::Preparing, Vpn::Connecting, Vpn::Connected, Vpn::Disconnecting, Vpn::Disconnected};
    }
    void stateRules()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, teardownPending);
        QFETCH(QList<int>, emitted);

        FakeProtocol protocol({});
        protocol.teardownPending = teardownPending;
        // A new protocol starts in Unknown. No row begins with that state, so the first state of a
        // row is a real change and gets emitted.
        QCOMPARE(protocol.connectionState(), Vpn::Unknown);
        QSignalSpy spy(&protocol, &VpnProtocol::connectionStateChanged);
        for (int state : states)
            protocol.setConnectionState(Vpn::ConnectionState(state));
        QList<int> seen;
        for (const QList<QVariant> &arguments : spy)
            seen << arguments.at(0).toInt();
        QCOMPARE(seen, emitted);
        // The stored state has to follow the last emitted one, not the last requested one: after
        // Connected and Error with a teardown pending it is Disconnecting.
        QCOMPARE(int(protocol.connectionState()), emitted.last());
        QCOMPARE(protocol.isConnected(), emitted.last() == Vpn::Connected);
        QCOMPARE(protocol.isDisconnected(), emitted.last() == Vpn::Disconnected);
    }

    void lastErrorMovesToErrorOnlyWhenNonZero()
    {
        FakeProtocol protocol({});
        protocol.setConnectionState(Vpn::Connecting);
        QSignalSpy errors(&protocol, &VpnProtocol::protocolError);

        // ignoreMessage must come before the call that logs, and the test fails if the message
        // does not arrive. So NoError is logged too, although it leaves the state at Connecting.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^VpnProtocol error, code ErrorCode::0"));
        protocol.setLastError(ErrorCode::NoError);
        QCOMPARE(protocol.connectionState(), Vpn::Connecting);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^VpnProtocol error, code ErrorCode::603"));
        protocol.setLastError(ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(protocol.connectionState(), Vpn::Error);
        QCOMPARE(protocol.lastError(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(errors.count(), 0); // subclasses report errors themselves
    }

    // Increases since the previous totals; a counter that went back (the
    // tunnel restarted its counting) becomes the new base instead of wrapping.
    void byteDeltas_data()
    {
        QTest::addColumn<QList<quint64>>("totals");        // received, sent, received, sent, ...
        QTest::addColumn<bool>("disconnectBeforeLast");
        QTest::addColumn<QList<quint64>>("deltas");

        QTest::newRow("increases") << QList<quint64>{1000, 500, 1500, 700} << false << QList<quint64>{1000, 500, 500, 200};
        // The last pair, 300 and 100, is below the earlier 1500 and 700. Since Disconnected
        // cleared the base, the full totals come out instead of the two zeros a plain rebase would
        // give.
        QTest::newRow("after disconnected the full totals")
            << QList<quint64>{1000, 500, 1500, 700, 300, 100} << true << QList<quint64>{1000, 500, 500, 200, 300, 100};
        // Received falls from 1000 to 40, which counts as 0 and makes 40 the base, so 90 then
        // gives 50. Sent has its own base and goes on with 200 and 100.
        QTest::newRow("a received counter that restarted is rebased")
            << QList<quint64>{1000, 500, 40, 700, 90, 800} << false << QList<quint64>{1000, 500, 0, 200, 50, 100};
        QTest::newRow("a sent counter that restarted is rebased")
            << QList<quint64>{1000, 500, 1200, 10} << false << QList<quint64>{1000, 500, 200, 0};
    }
    void byteDeltas()
    {
        QFETCH(QList<quint64>, totals);
        QFETCH(bool, disconnectBeforeLast);
        QFETCH(QList<quint64>, deltas);

        FakeProtocol protocol({});
        protocol.setConnectionState(Vpn::Connected);
        QSignalSpy spy(&protocol, &VpnProtocol::bytesChanged);
        // Totals come in pairs of received and sent, so a row needs an even number of them or at(i
        // + 1) runs past the end.
        for (int i = 0; i < totals.size(); i += 2) {
            if (disconnectBeforeLast && i == totals.size() - 2)
                protocol.setConnectionState(Vpn::Disconnected);
            protocol.setBytesChanged(totals.at(i), totals.at(i + 1));
        }
        QList<quint64> seen;
        for (const QList<QVariant> &arguments : spy)
            seen << arguments.at(0).toULongLong() << arguments.at(1).toULongLong();
        QCOMPARE(seen, deltas);
    }

    void timeoutStopsTheProtocol()
    {
        FakeProtocol protocol({});
        int stops = 0;
        protocol.onStop = [&stops](FakeProtocol &) { ++stops; };
        QSignalSpy timeouts(&protocol, &VpnProtocol::timeoutTimerEvent);
        protocol.setTimeoutInterval(1);
        protocol.startTimeoutTimer();
        // The timer can fire only from the event loop, which QTRY_COMPARE keeps running until the
        // count is reached or its own limit passes.
        QTRY_COMPARE(stops, 1);
        QCOMPARE(timeouts.count(), 1);

        // A stopped timer never fires: the stop is seen before the zero-time
        // event that would follow the timer.
        protocol.setTimeoutInterval(0);
        protocol.startTimeoutTimer();
        protocol.stopTimeoutTimer();
        QCoreApplication::processEvents();
        QCOMPARE(stops, 1);
    }

    void defaultTimeoutIsThirtySeconds()
    {
        QCOMPARE(VpnProtocol::kDefaultTimeoutMs, 30000);
    }

    void texts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        // The rows give plain numbers rather than enum names, so reordering the enum fails here.
        // The number 8 has no text and yields an empty string.
        QTest::newRow("0") << 0 << "Unknown";
        QTest::newRow("1") << 1 << "Disconnected";
        QTest::newRow("2") << 2 << "Preparing";
        QTest::newRow("3") << 3 << "Connecting...";
        QTest::newRow("4") << 4 << "Connected";
        QTest::newRow("5") << 5 << "Disconnecting...";
        QTest::newRow("6") << 6 << "Reconnecting...";
        QTest::newRow("7") << 7 << "Error";
        QTest::newRow("outside") << 8 << "";
    }
    void texts()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(VpnProtocol::textConnectionState(Vpn::ConnectionState(state)), text);
    }

    // Xray, SSXray, OpenVPN and Ipsec have their protocol; every other
    // container never gets one.
    void factoryRows_data()
    {
        QTest::addColumn<DockerContainer>("container");
        // A container added to allContainers gets a row by itself and is expected to have no
        // protocol until factoryRows names it.
        for (DockerContainer container : ContainerProps::allContainers())
            QTest::newRow(qPrintable(ContainerProps::containerToString(container))) << container;
    }
    void factoryRows()
    {
        QFETCH(DockerContainer, container);
        // The factory hands over a raw pointer that the caller owns; it is null for a container
        // without a protocol.
        std::unique_ptr<VpnProtocol> protocol(VpnProtocol::factory(container, {}));
        const bool xray = container == DockerContainer::Xray || container == DockerContainer::SSXray;
        const bool openVpn = container == DockerContainer::OpenVpn;
        const bool ipsec = container == DockerContainer::Ipsec;
        // qobject_cast of a null pointer gives null, so the three casts also hold for containers
        // without a protocol.
        QCOMPARE(bool(qobject_cast<XrayProtocol *>(protocol.get())), xray);
        QCOMPARE(bool(qobject_cast<OpenVpnProtocol *>(protocol.get())), openVpn);
        QCOMPARE(bool(qobject_cast<Ikev2Protocol *>(protocol.get())), ipsec);
        // Catches an object of some other class, which the three casts above would not notice.
        QCOMPARE(bool(protocol), xray || openVpn || ipsec);
    }
};

QTEST_GUILESS_MAIN(TestVpnProtocol)
#include "tst_vpnprotocol.moc"
