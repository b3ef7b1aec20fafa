/*
 * Runs the in-memory filter engine through transactions, session lifetimes, stored sublayers,
 * filter validation, packet decisions, application ids and injected failures. Before each test
 * function or data row, init() deletes the state file and opens a dynamic session on a new engine,
 * so filters and sublayers do not carry over. Tests that install filters first add the sublayer
 * those filters name, then act through a session handle and compare the errno name, the published
 * filters or the deciding filter. Filters are told apart by display name throughout.
 */
#include <QTest>

#include <cerrno>

#include <QTemporaryDir>

#include "tests/doubles/platform/firewall/inmemoryfilterengine.h"
#include "tests/platform/firewall/engineanswer.h"

using namespace corvel;

// The decision rows keep these types in test data columns, which Qt Test stores and fetches
// through the meta-type system.
Q_DECLARE_METATYPE(FilterAction)
Q_DECLARE_METATYPE(Packet)

namespace {

// The default sublayer of the filters built here. It has to be added to the engine first, or
// adding a filter to it answers ENOENT.
const QUuid kSublayer(QStringLiteral("{0B6D2A4E-3F1C-4C55-9A0E-6E4B7C1D2F30}"));
// Plays two parts: in the decision tests it is added with weight 1, below the other sublayer's
// 0xFFFF; in the refusal test it is left out, so that a filter can name a sublayer the engine does
// not know.
const QUuid kLowSublayer(QStringLiteral("{5A1F0C3D-7E2B-4B8A-8C6D-1F2E3A4B5C6D}"));

QHostAddress ip(const char *text)
{
    return QHostAddress(QString::fromLatin1(text));
}

// Gives a filter that the engine accepts once kSublayer exists, so a test spells out just what it
// is about. With the defaults it is a block of weight 1 on the IPv4 connect layer that has no
// conditions.
Filter filterNamed(const QString &name, FilterLayer layer = FilterLayer::ConnectV4, quint8 weight = 1,
                   FilterAction action = FilterAction::Block, QList<FilterCondition> conditions = {})
{
    Filter filter;
    filter.layer = layer;
    filter.sublayer = kSublayer;
    filter.weight = weight;
    filter.action = action;
    filter.displayName = name;
    filter.conditions = std::move(conditions);
    return filter;
}

FilterCondition eq(ConditionField field, ConditionValue value)
{
    return FilterCondition::equals(field, std::move(value));
}

FilterCondition between(const char *low, const char *high)
{
    return FilterCondition::between(ConditionField::RemoteAddress, ip(low), ip(high));
}

// The names are sorted so that a comparison does not depend on the order in which the engine lists
// its filters. Expected lists therefore have to be written in sorted order too, as in "committed",
// "other session".
QStringList namesOf(const QList<InstalledFilter> &filters)
{
    QStringList names;
    for (const InstalledFilter &installed : filters)
        names.append(installed.filter.displayName);
    names.sort();
    return names;
}

// Interface 7 is the default because no filter of the decision set names it. A row that wants the
// loopback permit has to pass interface 1 itself.
Packet outbound(const char *address, quint32 protocol, quint32 remotePort, quint32 interfaceIndex = 7)
{
    return Packet::ip(PacketDirection::Outbound, ip(address), protocol, remotePort, interfaceIndex);
}

Packet inbound(const char *address, quint32 protocol, quint32 remotePort)
{
    return Packet::ip(PacketDirection::Inbound, ip(address), protocol, remotePort, 7);
}

// Application ids are compared as plain bytes here, so the decision rows can use made-up ones;
// they need not come from applicationId().
const QByteArray kAppX = QByteArrayLiteral("app-x");
const QByteArray kAppY = QByteArrayLiteral("app-y");

} // namespace

class TestFilterEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced by init() before each test function or row. The session handle below belongs to
    // this engine, so both are renewed together.
    std::unique_ptr<InMemoryFilterEngine> m_engine;
    SessionHandle m_session = 0;

    QString statePath() const { return m_dir.filePath("engine-state.json"); }

    // A sublayer may be added once per key: a second add answers EEXIST and would fail the
    // comparison here.
    void addSublayer(const QUuid &key, quint16 weight)
    {
        QCOMPARE(engineAnswer(m_engine->addSublayer(m_session, { key, "test", "test sublayer", weight })), QByteArray("ok"));
    }

    // One set of filters that each decision row below is asked against.
    void installDecisionFilters()
    {
        // Sublayers come before the filters that name them. Their weights set the order between
        // sublayers: 0xFFFF is the upper one and 1 the lower one, whatever the weights of the
        // filters inside them.
        addSublayer(kSublayer, 0xFFFF);
        addSublayer(kLowSublayer, 1);
        const FilterCondition udp = eq(ConditionField::IpProtocol, ip_protocol::kUdp);
        const FilterCondition tcp = eq(ConditionField::IpProtocol, ip_protocol::kTcp);
        // Conditions on the same field are alternatives, and different fields must all match: {
        // udp, tcp, port 53 } means UDP or TCP, and port 53. Many filters share weight 7 on
        // purpose, so that the engine's order among equal weights decides between them. Changing a
        // weight or adding a condition here can change the deciding filter of rows that look
        // unrelated.
        const QList<Filter> filters = {
            filterNamed("block all v4", FilterLayer::ConnectV4, 7, FilterAction::Block,
                        { between("0.0.0.0", "255.255.255.255") }),
            filterNamed("dhcp", FilterLayer::ConnectV4, 7, FilterAction::Permit,
                        { udp, eq(ConditionField::LocalPort, 68u), eq(ConditionField::RemotePort, 67u) }),
            filterNamed("loopback", FilterLayer::ConnectV4, 7, FilterAction::Permit,
                        { eq(ConditionField::InterfaceIndex, 1u) }),
            filterNamed("dns block", FilterLayer::ConnectV4, 7, FilterAction::Block,
                        { udp, tcp, eq(ConditionField::RemotePort, 53u) }),
            filterNamed("discard permit", FilterLayer::ConnectV4, 7, FilterAction::Permit,
                        { udp, tcp, eq(ConditionField::RemotePort, 9u) }),
            filterNamed("discard block", FilterLayer::ConnectV4, 7, FilterAction::Block,
                        { udp, tcp, eq(ConditionField::RemotePort, 9u) }),
            filterNamed("bypass 10/8", FilterLayer::ConnectV4, 13, FilterAction::Permit,
                        { between("10.0.0.0", "10.255.255.255") }),
            filterNamed("app x", FilterLayer::ConnectV4, 15, FilterAction::Permit,
                        { eq(ConditionField::AppId, kAppX) }),
            filterNamed("block all v6", FilterLayer::ConnectV6, 7, FilterAction::Block,
                        { between("::", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff") }),
            filterNamed("site 2001:db8::/32", FilterLayer::ConnectV6, 13, FilterAction::Permit,
                        { between("2001:db8::", "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff") }),
            filterNamed("block inbound v4", FilterLayer::AcceptV4, 7, FilterAction::Block,
                        { between("0.0.0.0", "255.255.255.255") }),
            filterNamed("vm to vm", FilterLayer::OutboundMacFrame, 15, FilterAction::Permit,
                        { eq(ConditionField::L2Flags, kL2FlagVmToVm) }),
            filterNamed("frames of adapter 3", FilterLayer::OutboundMacFrame, 1, FilterAction::Block,
                        { eq(ConditionField::InterfaceIndex, 3u) }),
        };
        // Taken by value because one filter is altered on the way in. Clearing the action right
        // makes the "app x" permit a hard one, which a block in a lower sublayer cannot override.
        for (Filter filter : filters) {
            if (filter.displayName == "app x")
                filter.clearActionRight = true;
            QVERIFY(m_engine->addFilter(m_session, filter).ok());
        }
        // Covers one address inside the range of the 10/8 permit, so the same destination can be
        // asked about with a plain permit above it and with a hard one.
        Filter lower = filterNamed("lower sublayer block", FilterLayer::ConnectV4, 0, FilterAction::Block,
                                   { eq(ConditionField::RemoteAddress, ip("10.9.9.9")) });
        lower.sublayer = kLowSublayer;
        QVERIFY(m_engine->addFilter(m_session, lower).ok());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<Packet>();
    }

    // The file has to go before the engine is built, since a new engine finds the sublayers an
    // earlier one stored there, and adding kSublayer again would then answer EEXIST. The session
    // is dynamic, so what is added through it lasts no longer than the session.
    void init()
    {
        QFile::remove(statePath());
        m_engine = std::make_unique<InMemoryFilterEngine>(statePath());
        const platform::Result<SessionHandle> session = m_engine->openSession(true);
        QVERIFY(session.ok());
        m_session = session.value();
    }

    // Steps: begin, commit, abort, add:<name>, delete:<name>, failcommit
    // (the next commit fails); a trailing "!" says the step must fail.
    void transactions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("published");

        QTest::newRow("add outside a transaction takes effect at once") << QStringList { "add:a" } << QStringList { "a" };
        QTest::newRow("staged adds are not seen before the commit") << QStringList { "begin", "add:a" } << QStringList {};
        QTest::newRow("commit publishes") << QStringList { "begin", "add:a", "add:b", "commit" } << QStringList { "a", "b" };
        QTest::newRow("abort drops adds") << QStringList { "begin", "add:a", "add:b", "abort" } << QStringList {};
        QTest::newRow("delete inside a transaction") << QStringList { "add:a", "add:b", "begin", "delete:a", "commit" }
                                                     << QStringList { "b" };
        QTest::newRow("aborted delete keeps the filter") << QStringList { "add:a", "begin", "delete:a", "abort" }
                                                         << QStringList { "a" };
        QTest::newRow("delete of a staged add") << QStringList { "begin", "add:a", "delete:a", "commit" } << QStringList {};
        // The failed commit must both discard "a" and close the transaction. Were it left open,
        // the second begin would be refused as nested; were "a" kept, the published list would be
        // "a", "b" instead of "b".
        QTest::newRow("failed commit drops and ends the transaction")
                << QStringList { "begin", "add:a", "failcommit", "commit!", "begin", "add:b", "commit" }
                << QStringList { "b" };
        QTest::newRow("no nested transaction") << QStringList { "begin", "add:a", "begin!", "commit" } << QStringList { "a" };
        QTest::newRow("commit and abort need a transaction") << QStringList { "commit!", "abort!" } << QStringList {};
        // Checks the second delete in both states: "a" is deleted directly, "b" while still
        // staged. In both cases the engine has to refuse an id that is already gone.
        QTest::newRow("a deleted filter cannot be deleted again")
                << QStringList { "add:a", "delete:a", "delete:a!", "begin", "add:b", "delete:b", "delete:b!", "commit" }
                << QStringList {};
    }

    // Plays the steps in order through one session and checks after each that it succeeded or
    // failed as marked. The published list is compared once, at the end.
    void transactions()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, published);
        addSublayer(kSublayer, 0xFFFF);

        QHash<QString, quint64> ids;
        for (QString step : steps) {
            // The mark is cut off before the step is interpreted: "delete:a!" becomes "delete:a"
            // with a failure expected, and its name part is then "a".
            const bool mustFail = step.endsWith('!');
            if (mustFail)
                step.chop(1);
            const QString name = step.section(':', 1);
            platform::Status status;
            if (step == "begin") {
                status = m_engine->beginTransaction(m_session);
            } else if (step == "commit") {
                status = m_engine->commitTransaction(m_session);
            } else if (step == "abort") {
                status = m_engine->abortTransaction(m_session);
            } else if (step == "failcommit") {
                // Arms the failure and leaves the status at its default, success, so this step
                // itself passes; the failure shows at the next commit step.
                m_engine->failCall(EngineCall::CommitTransaction);
            } else if (step.startsWith("add:")) {
                const platform::Result<quint64> added = m_engine->addFilter(m_session, filterNamed(name));
                status = added ? platform::Status() : platform::Status(added.failure());
                if (added) {
                    // Ids stay in the hash after a delete or an abort, so an id that is reused for
                    // a later filter is caught as well. It also lets a row delete the same name
                    // twice with the same id.
                    QVERIFY2(!ids.values().contains(*added), "an id is never handed out twice");
                    ids.insert(name, *added);
                }
            } else if (step.startsWith("delete:")) {
                status = m_engine->deleteFilter(m_session, ids.value(name));
            }
            // Compares both ways: a step that should fail and succeeds is as wrong as one that
            // fails unexpectedly.
            QVERIFY2(!status.ok() == mustFail, qPrintable(step));
        }
        QCOMPARE(namesOf(m_engine->filters()), published);
    }

    // A dynamic session's filters vanish with it; other sessions' filters stay.
    void sessions_data()
    {
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<QStringList>("afterClose");

        QTest::newRow("dynamic") << true << QStringList { "other session" };
        QTest::newRow("not dynamic") << false << QStringList { "committed", "other session" };
    }

    // The session under test is closed in the middle of a transaction. Its staged filter must
    // vanish in both rows, while its committed one stays unless the session is dynamic. The filter
    // of m_session stays because that session, though dynamic too, is still open.
    void sessions()
    {
        QFETCH(bool, dynamic);
        QFETCH(QStringList, afterClose);
        addSublayer(kSublayer, 0xFFFF);

        const platform::Result<SessionHandle> session = m_engine->openSession(dynamic);
        QVERIFY(session.ok());
        QVERIFY(m_engine->addFilter(m_session, filterNamed("other session")).ok());
        QVERIFY(m_engine->addFilter(session.value(), filterNamed("committed")).ok());
        QCOMPARE(engineAnswer(m_engine->beginTransaction(session.value())), QByteArray("ok"));
        QVERIFY(m_engine->addFilter(session.value(), filterNamed("staged")).ok());
        QCOMPARE(namesOf(m_engine->filters()), (QStringList { "committed", "other session" }));

        m_engine->closeSession(session.value());
        QCOMPARE(namesOf(m_engine->filters()), afterClose);
        // The one left is the session that init() opened.
        QCOMPARE(m_engine->openSessionCount(), 1);
        // A closed handle is refused with EBADF, so the late filter is not installed.
        QCOMPARE(engineAnswer(m_engine->addFilter(session.value(), filterNamed("late"))), QByteArray("EBADF"));
    }

    // Sublayers are kept in the state file as they outlive the process.
    void sublayersOutliveTheEngine_data()
    {
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("foundLater");

        QTest::newRow("added directly") << false << "direct" << true;
        QTest::newRow("added in a committed transaction") << false << "commit" << true;
        QTest::newRow("added in an aborted transaction") << false << "abort" << false;
        QTest::newRow("added through a dynamic session") << true << "direct" << false;
    }

    // Adds a sublayer directly or inside a transaction, closes the session, and then looks for it
    // with a second engine on the same state file. The first engine still exists at that point, so
    // the file has to be up to date without waiting for its destruction.
    void sublayersOutliveTheEngine()
    {
        QFETCH(bool, dynamic);
        QFETCH(QString, how);
        QFETCH(bool, foundLater);

        const SessionHandle session = m_engine->openSession(dynamic).value();
        QCOMPARE(engineAnswer(m_engine->findSublayer(session, kSublayer)), QByteArray("ENOENT"));
        if (how != "direct")
            QCOMPARE(engineAnswer(m_engine->beginTransaction(session)), QByteArray("ok"));
        QCOMPARE(engineAnswer(m_engine->addSublayer(session, { kSublayer, "kept", "a sublayer", 0xFFFF })), QByteArray("ok"));
        // In the two transaction rows this runs before the commit or abort, so a session must find
        // its own staged sublayer, and the duplicate check below must count it too.
        QCOMPARE(engineAnswer(m_engine->findSublayer(session, kSublayer)), QByteArray("ok"));
        // The refused add carries another weight, 1. The check for 0xFFFF in the second engine
        // shows that it did not overwrite the first entry.
        QCOMPARE(engineAnswer(m_engine->addSublayer(session, { kSublayer, "kept", "again", 1 })), QByteArray("EEXIST"));
        if (how == "commit")
            QCOMPARE(engineAnswer(m_engine->commitTransaction(session)), QByteArray("ok"));
        if (how == "abort")
            QCOMPARE(engineAnswer(m_engine->abortTransaction(session)), QByteArray("ok"));
        m_engine->closeSession(session);

        InMemoryFilterEngine second(statePath());
        const SessionHandle later = second.openSession(false).value();
        QCOMPARE(engineAnswer(second.findSublayer(later, kSublayer)), QByteArray(foundLater ? "ok" : "ENOENT"));
        if (foundLater) {
            QCOMPARE(second.sublayers().size(), 1);
            QCOMPARE(second.sublayers().constFirst().name, QStringLiteral("kept"));
            QCOMPARE(second.sublayers().constFirst().weight, quint16(0xFFFF));
        }
    }

    void unreadableStateFileIsAnEngineWithoutSublayers_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("\x01garbage{");
        QTest::newRow("wrong shape") << QByteArray(R"({"sublayers": {"key": 1}})");
        // The first entry has a key that is no UUID. The second has a good key, but its weight of
        // 70000 is beyond the 65535 that 16 bits can hold. Both have to be skipped.
        QTest::newRow("bad entries") << QByteArray(R"({"sublayers": [{"key": "nope", "weight": 1}, {"key": "{0B6D2A4E-3F1C-4C55-9A0E-6E4B7C1D2F30}", "weight": 70000}]})");
    }

    void unreadableStateFileIsAnEngineWithoutSublayers()
    {
        QFETCH(QByteArray, content);
        QFile file(statePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        InMemoryFilterEngine engine(statePath());
        QVERIFY(engine.sublayers().isEmpty());
        const SessionHandle session = engine.openSession(false).value();
        // Bad content must not block later use: the add succeeds, and another engine then reads
        // exactly one sublayer from the rewritten file.
        QCOMPARE(engineAnswer(engine.addSublayer(session, { kSublayer, "fresh", "", 2 })), QByteArray("ok"));
        QCOMPARE(InMemoryFilterEngine(statePath()).sublayers().size(), 1);
    }

    void invalidFiltersAreRefused_data()
    {
        // Weight and layer travel as plain integers and are converted when the filter is built;
        // FilterLayer is not declared as a meta-type above.
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("knownSublayer");
        QTest::addColumn<QList<FilterCondition>>("conditions");
        QTest::addColumn<QByteArray>("status");

        const QList<FilterCondition> none;
        // 15 is the highest weight accepted, so this row and the next pin down both sides of the
        // limit. No conditions at all is valid too.
        QTest::newRow("valid") << 15 << int(FilterLayer::ConnectV4) << true << none << QByteArray("ok");
        QTest::newRow("weight above 15") << 16 << int(FilterLayer::ConnectV4) << true << none << QByteArray("EINVAL");
        QTest::newRow("unknown sublayer") << 1 << int(FilterLayer::ConnectV4) << false << none
                                          << QByteArray("ENOENT");
        QTest::newRow("IPv6 address on an IPv4 layer")
                << 1 << int(FilterLayer::AcceptV4) << true
                << QList<FilterCondition> { eq(ConditionField::RemoteAddress, ip("::1")) } << QByteArray("EINVAL");
        QTest::newRow("IPv4 range on an IPv6 layer") << 1 << int(FilterLayer::ConnectV6) << true
                                                     << QList<FilterCondition> { between("10.0.0.0", "10.0.0.255") }
                                                     << QByteArray("EINVAL");
        QTest::newRow("address on a frame layer")
                << 1 << int(FilterLayer::InboundMacFrame) << true
                << QList<FilterCondition> { eq(ConditionField::RemoteAddress, ip("10.0.0.1")) } << QByteArray("EINVAL");
        // An application id can be compared for equality, as the "app x" decision filter does, but
        // a range of ids is refused.
        QTest::newRow("range of application ids")
                << 1 << int(FilterLayer::ConnectV4) << true
                << QList<FilterCondition> { FilterCondition::between(ConditionField::AppId, kAppX, kAppY) }
                << QByteArray("EINVAL");
    }

    void invalidFiltersAreRefused()
    {
        QFETCH(int, weight);
        QFETCH(int, layer);
        QFETCH(bool, knownSublayer);
        QFETCH(QList<FilterCondition>, conditions);
        QFETCH(QByteArray, status);
        addSublayer(kSublayer, 0xFFFF);

        Filter filter = filterNamed("f", FilterLayer(layer), quint8(weight), FilterAction::Block, conditions);
        if (!knownSublayer)
            filter.sublayer = kLowSublayer;
        QCOMPARE(engineAnswer(m_engine->addFilter(m_session, filter)), status);
        // A refused filter must leave nothing behind, so the count is 1 for the valid row and 0
        // for the others.
        QCOMPARE(m_engine->filters().size(), status == "ok" ? 1 : 0);
    }

    void decisions_data()
    {
        QTest::addColumn<Packet>("packet");
        QTest::addColumn<FilterAction>("action");
        QTest::addColumn<QString>("decidedBy");

        const auto permit = FilterAction::Permit;
        const auto block = FilterAction::Block;
        const quint32 udp = ip_protocol::kUdp, tcp = ip_protocol::kTcp;

        QTest::newRow("web: the wide block") << outbound("198.51.100.7", tcp, 443) << block << "block all v4";
        QTest::newRow("weight: range permit at 13 beats block at 7 (low end)") << outbound("10.0.0.0", tcp, 443) << permit << "bypass 10/8";
        QTest::newRow("weight: range permit, high end") << outbound("10.255.255.255", tcp, 443) << permit << "bypass 10/8";
        QTest::newRow("range: just above") << outbound("11.0.0.0", tcp, 443) << block << "block all v4";
        QTest::newRow("range: just below") << outbound("9.255.255.255", tcp, 443) << block << "block all v4";
        QTest::newRow("AND: all DHCP fields") << outbound("255.255.255.255", udp, 67).withLocalPort(68) << permit << "dhcp";
        // TCP replaces UDP, so the protocol condition fails although both ports match, and the
        // packet falls through to the wide block.
        QTest::newRow("AND: one field off") << outbound("255.255.255.255", tcp, 67).withLocalPort(68) << block << "block all v4";
        QTest::newRow("OR: udp on one field") << outbound("198.51.100.53", udp, 53) << block << "dns block";
        QTest::newRow("OR: tcp on one field") << outbound("198.51.100.53", tcp, 53) << block << "dns block";
        QTest::newRow("OR: neither protocol") << outbound("198.51.100.53", 1, 53) << block << "block all v4";
        // The loopback permit and the wide block both have weight 7 and one field. The exact
        // interface match goes before the address range, so the permit decides.
        QTest::newRow("order: exact interface before a range") << outbound("127.0.0.1", tcp, 8080, 1) << permit << "loopback";
        // Three filters of weight 7 match: "dns block" with two fields, and the loopback permit
        // and the wide block with one each. The one with more fields goes first, so DNS is blocked
        // even on interface 1.
        QTest::newRow("order: more fields first") << outbound("127.0.0.53", udp, 53, 1) << block << "dns block";
        // "discard permit" and "discard block" have the same weight and conditions, and the permit
        // was added first. The block wins all the same, so the order of adding does not settle
        // such a tie.
        QTest::newRow("order: block before permit") << outbound("198.51.100.9", udp, 9) << block << "discard block";
        QTest::newRow("application id") << outbound("198.51.100.7", tcp, 443).fromApp(kAppX) << permit << "app x";
        QTest::newRow("other application id") << outbound("198.51.100.7", tcp, 443).fromApp(kAppY) << block << "block all v4";
        QTest::newRow("IPv6 site, low end") << outbound("2001:db8::", tcp, 443) << permit << "site 2001:db8::/32";
        QTest::newRow("IPv6 site, high end") << outbound("2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", tcp, 443) << permit
                                             << "site 2001:db8::/32";
        QTest::newRow("IPv6 beyond the site") << outbound("2001:db9::", tcp, 443) << block << "block all v6";
        // The address lies inside the 10/8 permit, but that filter sits on the connect layer.
        // Inbound packets are asked of the accept layer, where just the wide block exists.
        QTest::newRow("inbound meets the accept layer") << inbound("10.1.2.3", tcp, 443) << block
                                                        << "block inbound v4";
        // The decision set has nothing on the inbound IPv6 layer. Without a match the answer is
        // permit, and the empty name stands for no deciding filter.
        QTest::newRow("no filter: permitted") << inbound("2001:db8::1", tcp, 443) << permit << "";
        // The frame matches the flag permit at weight 15 and the block of interface 3 at weight 1,
        // so the permit decides. The next row drops the flag and meets the block.
        QTest::newRow("L2 flags") << Packet::frame(PacketDirection::Outbound, kL2FlagVmToVm, 3) << permit << "vm to vm";
        QTest::newRow("L2 frame on an interface") << Packet::frame(PacketDirection::Outbound, 0, 3) << block << "frames of adapter 3";
        QTest::newRow("L2 frame, nothing matches") << Packet::frame(PacketDirection::Outbound, 0, 4) << permit << "";
        QTest::newRow("inbound frame meets its own layer") << Packet::frame(PacketDirection::Inbound, kL2FlagVmToVm, 3) << permit << "";
        // In the upper sublayer the 10/8 permit wins, but a plain permit still lets lower
        // sublayers have their say, and the block there overrides it.
        QTest::newRow("lower sublayer blocks a plain permit") << outbound("10.9.9.9", tcp, 443) << block << "lower sublayer block";
        // Same destination, but now "app x" at weight 15 wins the upper sublayer ahead of the 10/8
        // permit at 13. As a hard permit it is final, so the lower block no longer counts.
        QTest::newRow("a hard permit stands") << outbound("10.9.9.9", tcp, 443).fromApp(kAppX) << permit << "app x";
    }

    void decisions()
    {
        QFETCH(Packet, packet);
        QFETCH(FilterAction, action);
        QFETCH(QString, decidedBy);
        installDecisionFilters();

        const Decision decision = m_engine->decide(packet);
        // The deciding filter is absent when nothing matched, so it is tested before its name is
        // read. Comparing the name ahead of the action makes a failing row report which filter
        // decided.
        QCOMPARE(decision.decidingFilter ? decision.decidingFilter->filter.displayName : QString(), decidedBy);
        QCOMPARE(decision.action, action);
    }

    void applicationIds()
    {
        const QString program = QCoreApplication::applicationFilePath();
        const platform::Result<QByteArray> id = m_engine->applicationId(program);
        QVERIFY(id.ok());
        QVERIFY(!id.value().isEmpty());
        const QFileInfo info(program);
        // The same program reached by a detour, up one folder and back down, must give the same
        // id. Otherwise a filter could miss a program because its path was spelled differently.
        QCOMPARE(m_engine->applicationId(info.absolutePath() + "/../" + info.dir().dirName() + '/' + info.fileName()).value(),
                 id.value());
        // An empty path, a missing file and a folder all answer ENOENT: an id is given for an
        // existing file.
        QCOMPARE(engineAnswer(m_engine->applicationId(QString())), QByteArray("ENOENT"));
        QCOMPARE(engineAnswer(m_engine->applicationId(m_dir.filePath("missing.exe"))), QByteArray("ENOENT"));
        QCOMPARE(engineAnswer(m_engine->applicationId(m_dir.path())), QByteArray("ENOENT"));
    }

    void injectedFailures_data()
    {
        QTest::addColumn<bool>("everyCall");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QList<bool>>("outcomes");

        // Occurrences count from 1, starting at the moment the failure is armed. A single failure
        // is used up once it has struck, so the calls after it succeed again.
        QTest::newRow("the next call") << false << 1 << QList<bool> { false, true, true };
        QTest::newRow("the third call") << false << 3 << QList<bool> { true, true, false, true };
        QTest::newRow("every call") << true << 0 << QList<bool> { false, false, false };
    }

    void injectedFailures()
    {
        QFETCH(bool, everyCall);
        QFETCH(int, occurrence);
        QFETCH(QList<bool>, outcomes);
        addSublayer(kSublayer, 0xFFFF);

        // The counter is read first and compared as a difference, so the test does not rely on it
        // starting at zero.
        const int before = m_engine->callCount(EngineCall::AddFilter);
        if (everyCall)
            m_engine->failEveryCall(EngineCall::AddFilter, ENOENT);
        else
            m_engine->failCall(EngineCall::AddFilter, occurrence);
        QList<bool> seen;
        for (int i = 0; i < outcomes.size(); ++i)
            seen.append(m_engine->addFilter(m_session, filterNamed(QString::number(i))).ok());
        QCOMPARE(seen, outcomes);
        // Failed calls are counted like successful ones, but they install nothing: in the "third
        // call" row the counter rises by 4 and 3 filters exist.
        QCOMPARE(m_engine->callCount(EngineCall::AddFilter), before + outcomes.size());
        QCOMPARE(m_engine->filters().size(), int(outcomes.count(true)));
        // Needed above all for the "every call" row, where the failure would otherwise go on and
        // the last add would fail too.
        m_engine->clearFailures();
        QVERIFY(m_engine->addFilter(m_session, filterNamed("after")).ok());
    }
};

// Starts a QCoreApplication without a GUI, which applicationIds() needs to learn the path of the
// running test program.
QTEST_GUILESS_MAIN(TestFilterEngine)
#include "tst_filterengine.moc"
