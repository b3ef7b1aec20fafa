#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "client/connection/ikev2/ikev2protocol.h"
#include "inmemoryikev2connections.h"

using namespace corvel;
using platform::IkeConnectionEnd;
using platform::IkeConnectionState;
using Step = InMemoryIkev2Connections::Step;

namespace {

// The space and the quotes show that the password arrives unchanged.
const QString kPassword = QStringLiteral("pfx pass 'quoted'");
// The length is given because the text holds a zero byte: 15 characters and 3 raw bytes make 18.
// Without it the array would end before \x00 and the test would miss a certificate cut short
// there.
const QByteArray kCertificate = QByteArray("client PKCS#12 \x00\x01\x02", 18);

} // namespace

// Lets QTest keep these enums in the data columns of connectionStates and fetch them again.
Q_DECLARE_METATYPE(corvel::platform::IkeConnectionState)
Q_DECLARE_METATYPE(corvel::platform::IkeConnectionEnd)

class TestIkev2Protocol : public QObject
{
    Q_OBJECT

    std::shared_ptr<InMemoryIkev2Connections> m_connections;

    // A null cert leaves the key out altogether, which is how badInput gets its row without a
    // certificate; an empty but non-null string would still be inserted.
    QJsonObject configuration(const QString &cert, const QString &host = QStringLiteral("vpn.example.net")) const
    {
        QJsonObject data { { "hostName", host }, { "password", kPassword } };
        if (!cert.isNull())
            data.insert("cert", cert);
        return QJsonObject { { "hostName", host }, { "ikev2_config_data", data } };
    }
    QJsonObject goodConfiguration() const { return configuration(QString::fromLatin1(kCertificate.toBase64())); }
    // The object comes back configured but not started, so a test can still set the time-out or
    // attach a spy.
    std::unique_ptr<Ikev2Protocol> protocol(const QJsonObject &configuration) const
    {
        auto made = std::make_unique<Ikev2Protocol>(configuration);
        made->setOptions({ m_connections });
        return made;
    }
    // The first argument of each recorded emission, in order, so that repeated or skipped states
    // show up in a comparison.
    QList<Vpn::ConnectionState> states(const QSignalSpy &spy) const
    {
        QList<Vpn::ConnectionState> seen;
        for (const QList<QVariant> &arguments : spy)
            seen << arguments.at(0).value<Vpn::ConnectionState>();
        return seen;
    }
    // Delivers states from a foreign thread and runs what they queued.
    void deliver(Ikev2Protocol &protocol, const QList<Step> &steps)
    {
        m_connections->deliver(steps);
        // Handles just the events posted to this object, and at once, so the caller can compare on
        // its next line without waiting.
        QCoreApplication::sendPostedEvents(&protocol);
    }

private slots:
    // QSignalSpy stores signal arguments as QVariant, which needs the type known before the first
    // spy is made.
    void initTestCase() { qRegisterMetaType<Vpn::ConnectionState>(); }
    void init() { m_connections = std::make_shared<InMemoryIkev2Connections>(); }

    // The service is asked for one connection with the server, the
    // certificate's bytes and its password; no file is written.
    void startAsksForOneConnection()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(ikev2->connectionState(), Vpn::Connecting);
        // Exactly one change, already made when start returns and before the service has reported
        // anything.
        QCOMPARE(states(spy), QList<Vpn::ConnectionState> { Vpn::Connecting });
        QCOMPARE(m_connections->journal(), QStringList { "connect vpn.example.net" });
        const Ikev2ConnectionRequest asked = m_connections->requests().constFirst();
        QCOMPARE(asked.server, QStringLiteral("vpn.example.net"));
        QCOMPARE(asked.certificate, kCertificate);
        QCOMPARE(asked.password, kPassword);
        QCOMPARE(m_connections->open(), QList<quint64> { ikev2->connectionId() });
    }

    // The service's states as the window shows them; a connection that went
    // down is let go at once.
    void connectionStates_data()
    {
        QTest::addColumn<IkeConnectionState>("state");
        QTest::addColumn<IkeConnectionEnd>("end");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::addColumn<bool>("letGo");
        // The end reason matters only for Down: a refused certificate or a lost session counts as
        // Disconnected, while a server that does not respond is an Error.
        QTest::newRow("initiating") << IkeConnectionState::Connecting << IkeConnectionEnd::None << Vpn::Preparing << false;
        QTest::newRow("connected") << IkeConnectionState::Connected << IkeConnectionEnd::None << Vpn::Connected << false;
        QTest::newRow("certificate refused") << IkeConnectionState::Down << IkeConnectionEnd::AuthenticationFailed
                                             << Vpn::Disconnected << true;
        QTest::newRow("session lost") << IkeConnectionState::Down << IkeConnectionEnd::SessionLost << Vpn::Disconnected
                                      << true;
        QTest::newRow("server not responding") << IkeConnectionState::Down << IkeConnectionEnd::ServerNotResponding
                                               << Vpn::Error << true;
    }
    void connectionStates()
    {
        QFETCH(IkeConnectionState, state);
        QFETCH(IkeConnectionEnd, end);
        QFETCH(Vpn::ConnectionState, expected);
        QFETCH(bool, letGo);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        // Kept now, because the protocol resets its id to 0 when it lets the connection go.
        const quint64 connection = ikev2->connectionId();
        deliver(*ikev2, { { state, end } });
        QCOMPARE(ikev2->connectionState(), expected);
        QCOMPARE(ikev2->lastError(), expected == Vpn::Error ? ErrorCode::InternalError : ErrorCode::NoError);
        QCOMPARE(m_connections->open().isEmpty(), letGo);
        QCOMPARE(ikev2->connectionId(), letGo ? 0u : connection);
    }
    // The states of a whole connection come from another thread in order.
    void statesOfAConnection()
    {
        const auto ikev2 = protocol(goodConfiguration());
        // A minute is far longer than the wait below, so the time-out cannot interfere.
        ikev2->setTimeoutInterval(60000);
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        m_connections->deliver({ { IkeConnectionState::Connecting }, { IkeConnectionState::Connected } });
        QTRY_COMPARE(ikev2->connectionState(), Vpn::Connected);
        QCOMPARE(states(spy), QList<Vpn::ConnectionState>({ Vpn::Connecting, Vpn::Preparing, Vpn::Connected }));
    }
    // The state changes on the thread the protocol lives on.
    void statesRunOnTheProtocolsThread()
    {
        QThread worker;
        worker.start();
        // A bare pointer without a parent: moveToThread refuses an object that has one, and the
        // deletion has to happen on the worker, not at the end of this scope.
        auto *ikev2 = new Ikev2Protocol(goodConfiguration());
        ikev2->setOptions({ m_connections });
        ikev2->moveToThread(&worker);
        // Written on the worker and read by the test's thread, hence atomic.
        std::atomic<QThread *> changedOn = nullptr;
        // A direct connection runs the lambda on whichever thread emits, so it records where the
        // state really changed. A queued one would run on the worker in any case and prove
        // nothing.
        connect(ikev2, &VpnProtocol::connectionStateChanged, ikev2,
                [&changedOn](Vpn::ConnectionState state) {
                    if (state == Vpn::Connected)
                        changedOn = QThread::currentThread();
                }, Qt::DirectConnection);
        // Starts as an error so that NoError can only have come from start. The blocking call also
        // makes it correct to read the variable afterwards without a lock.
        ErrorCode started = ErrorCode::UnknownError;
        QMetaObject::invokeMethod(ikev2, [ikev2, &started] { started = ikev2->start(); },
                                  Qt::BlockingQueuedConnection);
        QCOMPARE(started, ErrorCode::NoError);
        m_connections->deliver({ { IkeConnectionState::Connected } });
        QTRY_COMPARE(changedOn.load(), &worker);
        // Deleted on its own thread, and blocking, so the object is gone before quit ends the
        // event loop that runs this call.
        QMetaObject::invokeMethod(ikev2, [ikev2] { delete ikev2; }, Qt::BlockingQueuedConnection);
        worker.quit();
        // Destroying a QThread that still runs aborts the program, so the test waits for it to
        // end.
        worker.wait();
    }
    void secondStartEndsTheFirstConnection()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        // The id is read before the second start replaces it. The journal must then show this
        // connection ended before the new one is asked for, so that two are never open together.
        const quint64 first = ikev2->connectionId();
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(m_connections->journal(),
                 QStringList({ "connect vpn.example.net", QStringLiteral("disconnect %1").arg(first),
                               "connect vpn.example.net" }));
        QCOMPARE(m_connections->open(), QList<quint64> { ikev2->connectionId() });
    }
    // With no connection to end, stop still reports both states, so a listener sees it finish, but
    // asks nothing of the service.
    void stopWithoutConnectionDisconnects()
    {
        const auto ikev2 = protocol(goodConfiguration());
        QSignalSpy spy(ikev2.get(), &VpnProtocol::connectionStateChanged);
        ikev2->stop();
        QCOMPARE(states(spy), QList<Vpn::ConnectionState>({ Vpn::Disconnecting, Vpn::Disconnected }));
        QVERIFY(m_connections->journal().isEmpty());
    }
    void stopEndsTheConnection_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::newRow("ended") << false << Vpn::Disconnected;
        QTest::newRow("the service did not end it") << true << Vpn::Error;
    }
    void stopEndsTheConnection()
    {
        QFETCH(bool, refused);
        QFETCH(Vpn::ConnectionState, expected);
        const auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        // Set after start so that only the ending is refused. stop then has to report Error, as
        // the connection may still be up.
        m_connections->setRefuseDisconnect(refused);
        ikev2->stop();
        QCOMPARE(ikev2->connectionState(), expected);
        // Filtering by "disconnect" leaves out the "connect vpn.example.net" entry; filtering by
        // "connect" would match both kinds.
        QCOMPARE(m_connections->journal().filter("disconnect").size(), 1);
        // ikev2 still exists here; a disconnect asked for while it is destroyed is no longer
        // refused.
        m_connections->setRefuseDisconnect(false);
    }
    // Neither a state queued before the object went nor one after it reaches the object.
    void stateAfterDestructionReachesNothing()
    {
        auto ikev2 = protocol(goodConfiguration());
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        // No events are run between this and the reset, so the state is still queued when its
        // receiver is destroyed, and Qt drops events posted to a destroyed object.
        m_connections->deliver({ { IkeConnectionState::Connected } });
        ikev2.reset();
        QCoreApplication::processEvents();
        m_connections->deliver({ { IkeConnectionState::Down, IkeConnectionEnd::SessionLost } });
        QCoreApplication::processEvents();
        // Destroying the protocol without a stop must not leave its connection open at the
        // service.
        QVERIFY(m_connections->open().isEmpty());
    }
    // The service refuses a certificate it cannot open, or anything else it
    // will not connect: the attempt ends in Error at once.
    void refusedConnectEndsInError()
    {
        m_connections->setRefuseConnect(true);
        const auto ikev2 = protocol(goodConfiguration());
        // The refusal is already in start's return value, without any event being run, and the id
        // stays 0 because there is no connection to name.
        QCOMPARE(ikev2->start(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionId(), 0u);
    }
    void silentConnectionEndsByTheTimeout()
    {
        const auto ikev2 = protocol(goodConfiguration());
        // Nothing is delivered in this test, so the 20 ms timer alone ends the attempt; it must
        // also give up the connection it had opened.
        ikev2->setTimeoutInterval(20);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QTRY_COMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QVERIFY(m_connections->open().isEmpty());
    }
    void connectedOutlivesTheTimeout()
    {
        const auto ikev2 = protocol(goodConfiguration());
        ikev2->setTimeoutInterval(20);
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        deliver(*ikev2, { { IkeConnectionState::Connected } });
        // Three times the interval of 20 ms, so a timer left running after Connected would have
        // fired by now. It cannot fire earlier, since start and deliver do not return to the event
        // loop in between.
        QTest::qWait(60);
        QCOMPARE(ikev2->connectionState(), Vpn::Connected);
    }

    // Nothing is asked of the service for a configuration that cannot work.
    void badInput_data()
    {
        QTest::addColumn<QJsonObject>("configuration");
        const QString good = QString::fromLatin1(kCertificate.toBase64());
        QTest::newRow("no cert") << configuration(QString());
        // A lenient base64 decoder skips the asterisks and still yields bytes, so this row passes
        // only if malformed text is rejected.
        QTest::newRow("cert not base64") << configuration(QStringLiteral("**not base64**"));
        // One character over the limit; hostNameOf253CharactersIsAsked covers the longest name
        // that is accepted.
        QTest::newRow("host name of 254 characters") << configuration(good, QString(254, QLatin1Char('h')));
    }
    void badInput()
    {
        // The fetched variable hides the configuration method from here on, so protocol receives
        // the row's object.
        QFETCH(QJsonObject, configuration);
        const auto ikev2 = protocol(configuration);
        QCOMPARE(ikev2->start(), ErrorCode::InternalError);
        QCOMPARE(ikev2->connectionState(), Vpn::Error);
        QCOMPARE(ikev2->lastError(), ErrorCode::InternalError);
        QVERIFY(m_connections->journal().isEmpty());
    }
    void hostNameOf253CharactersIsAsked()
    {
        const auto ikev2 = protocol(configuration(QString::fromLatin1(kCertificate.toBase64()), QString(253, 'h')));
        QCOMPARE(ikev2->start(), ErrorCode::NoError);
        QCOMPARE(m_connections->requests().constFirst().server, QString(253, 'h'));
    }
};

// Provides the QCoreApplication that queued states and the time-out need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestIkev2Protocol)
#include "tst_ikev2protocol.moc"
