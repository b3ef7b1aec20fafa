#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/firewall/nftablesfilterengine.h"
#include "platform/network/ownsocketmark.h"
#include "tests/platform/firewall/engineanswer.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

const QUuid kSublayer(QStringLiteral("{0B6D2A4E-3F1C-4C55-9A0E-6E4B7C1D2F30}"));

// The kernel's loader, which a test can make go deaf, as the loader of a
// process that was killed does, or have the kernel refuse the next batches:
// each then ends with the removal of a table that does not exist, so the
// kernel turns the whole batch down.
class ControlledLoader : public NftablesLoader
{
public:
    platform::Status run(const QByteArray &json) override
    {
        if (deaf)
            return {};
        if (refusals == 0)
            return real.run(json);
        --refusals;
        QJsonObject batch = QJsonDocument::fromJson(json).object();
        QJsonArray commands = batch.value("nftables").toArray();
        commands.append(QJsonObject { { "delete", QJsonObject { { "table", QJsonObject { { "family", "inet" },
                                                                                          { "name", "ky-never-made" } } } } } });
        batch.insert("nftables", commands);
        const platform::Status refused = real.run(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        return refused ? platform::Failure::refused("test", "the kernel took a batch it should have refused") : refused;
    }

    LibNftablesLoader real;
    int refusals = 0;
    bool deaf = false;
};

Filter filterNamed(const QString &name, quint8 weight, FilterAction action, QList<FilterCondition> conditions)
{
    Filter filter;
    filter.layer = FilterLayer::ConnectV4;
    filter.sublayer = kSublayer;
    filter.weight = weight;
    filter.action = action;
    filter.displayName = name;
    filter.description = QStringLiteral("test");
    filter.conditions = std::move(conditions);
    return filter;
}

FilterCondition toRange(const char *low, const char *high)
{
    return FilterCondition::between(ConditionField::RemoteAddress, QHostAddress(QString::fromLatin1(low)),
                                    QHostAddress(QString::fromLatin1(high)));
}

// The kernel's rules of the table, "chain: comment" in the order it asks
// them; the rule without a comment (the input chain's flows) is left out.
QStringList kernelRules()
{
    ky::test::TestProcess nft;
    nft.start(QStringLiteral("nft"), { "-j", "list", "table", "inet", "kestrelyard" });
    if (!nft.waitForFinished(20000) || nft.exitCode() != 0)
        return {};
    QStringList rules;
    const QJsonArray items = QJsonDocument::fromJson(nft.readAllStandardOutput()).object().value("nftables").toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject rule = item.toObject().value("rule").toObject();
        if (!rule.isEmpty() && rule.contains("comment"))
            rules.append(rule.value("chain").toString() + QStringLiteral(": ") + rule.value("comment").toString());
    }
    return rules;
}

// What the engine's book holds, written as kernelRules lists it: the test's
// filters are outbound and carry no address, so each is a rule of its own.
QStringList bookRules(const NftablesFilterEngine &engine)
{
    QStringList rules;
    for (const InstalledFilter &installed : engine.orderedFilters())
        rules.append(QStringLiteral("output: %1: %2").arg(installed.filter.displayName, installed.filter.description));
    return rules;
}

QString listedTable()
{
    ky::test::TestProcess nft;
    nft.start(QStringLiteral("nft"), { "list", "table", "inet", "kestrelyard" });
    if (!nft.waitForFinished(20000) || nft.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(nft.readAllStandardOutput());
}

// A datagram towards the veth link's network; the errno of the send, 0 when
// it left.
int sendError(quint32 mark)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (mark) {
        const int value = int(mark);
        ::setsockopt(fd, SOL_SOCKET, SO_MARK, &value, sizeof(value));
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(0x0A630002); // 10.99.0.2
    const ssize_t sent = ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
    const int error = sent < 0 ? errno : 0;
    ::close(fd);
    return error;
}

} // namespace

// The filter engine on the kernel's nftables, in a network namespace of the
// test's own: the rules the kernel holds, their order, whole-table swaps, a
// killed process's leftovers, and real packets meeting them.
class TestNftablesFilterEngine : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("nftengine") };
    QString unavailable;
    QTemporaryDir state;

    struct Engine
    {
        ControlledLoader *loader = nullptr;
        std::unique_ptr<NftablesFilterEngine> engine;
        SessionHandle session = 0;
    };

    Engine makeEngine()
    {
        auto loader = std::make_unique<ControlledLoader>();
        Engine made;
        made.loader = loader.get();
        made.engine = std::make_unique<NftablesFilterEngine>(state.filePath("sublayers.json"), std::move(loader));
        made.session = made.engine->openSession(true).value();
        const SessionHandle setup = made.engine->openSession(false).value();
        if (!made.engine->findSublayer(setup, kSublayer)
            && !made.engine->addSublayer(setup, { kSublayer, "test", "test", 0xFFFF }))
            qWarning("The test's sublayer could not be added; every add of a filter fails");
        made.engine->closeSession(setup);
        return made;
    }

private slots:
    void initTestCase()
    {
        unavailable = space.enter();
        if (unavailable.isEmpty() && !space.ipBatch("link add kyd0 type veth peer name kyd1\n"
                                                    "addr add 10.99.0.1/24 dev kyd0\n"
                                                    "link set kyd1 up\n"
                                                    "link set kyd0 up\n",
                                                    &unavailable)) {
            return;
        }
        if (unavailable.isEmpty() && ky::test::execute(QStringLiteral("nft"), { "list", "tables" }) != 0)
            unavailable = QStringLiteral("nft does not run");
    }

    // First match in the kernel is the engine's order: the higher weight,
    // then the narrower filter, whatever order they were added in.
    void rulesFollowTheWeights()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        Engine e = makeEngine();
        QCOMPARE(engineAnswer(e.engine->beginTransaction(e.session)), QByteArray("ok"));
        QVERIFY(e.engine->addFilter(e.session, filterNamed("wide block", 7, FilterAction::Block,
                                                           { toRange("0.0.0.0", "255.255.255.255") }))
                        .ok());
        QVERIFY(e.engine->addFilter(e.session, filterNamed("exception", 13, FilterAction::Permit,
                                                           { toRange("10.99.0.0", "10.99.0.255") }))
                        .ok());
        QVERIFY(e.engine->addFilter(e.session,
                                    filterNamed("narrow permit", 7, FilterAction::Permit,
                                                { FilterCondition::equals(ConditionField::IpProtocol, 17u),
                                                  FilterCondition::equals(ConditionField::RemotePort, 67u) }))
                        .ok());
        QVERIFY(listedTable().isEmpty()); // nothing before the commit
        QCOMPARE(engineAnswer(e.engine->commitTransaction(e.session)), QByteArray("ok"));
        const QString table = listedTable();
        const qsizetype exception = table.indexOf("exception"), narrow = table.indexOf("narrow permit"),
                        wide = table.indexOf("wide block");
        QVERIFY2(exception > 0 && exception < narrow && narrow < wide, qPrintable(table));
        QCOMPARE(sendError(0), 0); // the exception holds the link's network
    }

    // Block and permit meet real packets; the service's own mark passes a
    // block that holds every other socket.
    void ownSocketMarkPassesABlock()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        Engine e = makeEngine();
        QVERIFY(e.engine->addFilter(e.session, filterNamed("block", 7, FilterAction::Block,
                                                           { toRange("0.0.0.0", "255.255.255.255") }))
                        .ok());
        QCOMPARE(sendError(0), EPERM);
        QVERIFY(e.engine->addFilter(e.session,
                                    filterNamed("own", 15, FilterAction::Permit,
                                                { FilterCondition::equals(ConditionField::AppId, QByteArray("id")) }))
                        .ok());
        QCOMPARE(sendError(0), EPERM);
        QCOMPARE(sendError(ownSocketMark()), 0);
        QCOMPARE(sendError(ownSocketMark(7)), 0);
        QCOMPARE(sendError(0x4b580000), EPERM);
        e.engine.reset();
        QCOMPARE(listedTable(), QString());
        QCOMPARE(sendError(0), 0);
    }

    // A batch the kernel refuses changes nothing: the kernel keeps the old
    // table and the engine does not count the filter as added.
    void refusedBatchChangesNothing()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        Engine e = makeEngine();
        QVERIFY(e.engine->addFilter(e.session, filterNamed("first", 7, FilterAction::Permit, {})).ok());
        const QString before = listedTable();
        e.loader->refusals = 1;
        const platform::Result<quint64> refused =
                e.engine->addFilter(e.session, filterNamed("second", 7, FilterAction::Block, {}));
        QCOMPARE(engineAnswer(refused), QByteArray("refused"));
        QCOMPARE(e.engine->orderedFilters().size(), 1);
        QCOMPARE(listedTable(), before);
        QCOMPARE(sendError(0), 0);
    }

    // Every step the kernel refuses leaves the book as the kernel is: the
    // filter of a refused commit is in neither, one whose refused deletion
    // the kernel still holds is in both, and the next batch the kernel takes
    // publishes only what the caller was told took effect.
    void refusedStepLeavesBookAndKernelAlike_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("kept");
        const QString kept = QStringLiteral("output: kept: test");
        const QString doomed = QStringLiteral("output: doomed: test");
        QTest::newRow("an add outside a transaction") << "add" << QStringList { kept };
        QTest::newRow("a delete outside a transaction") << "delete" << QStringList { kept, doomed };
        QTest::newRow("a commit that adds") << "commit add" << QStringList { kept };
        QTest::newRow("a commit that deletes") << "commit delete" << QStringList { kept, doomed };
        QTest::newRow("a commit that adds and deletes") << "commit both" << QStringList { kept, doomed };
        QTest::newRow("the end of a dynamic session") << "close" << QStringList { kept, doomed };
    }

    void refusedStepLeavesBookAndKernelAlike()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QFETCH(QString, step);
        Engine e = makeEngine();
        QVERIFY(e.engine->addFilter(e.session, filterNamed("kept", 9, FilterAction::Permit, {})).ok());
        quint64 doomedId = 0;
        SessionHandle doomedSession = e.session;
        if (step == "close")
            doomedSession = e.engine->openSession(true).value();
        if (step != "add" && step != "commit add") {
            const platform::Result<quint64> added =
                    e.engine->addFilter(doomedSession, filterNamed("doomed", 7, FilterAction::Block, {}));
            QVERIFY(added.ok());
            doomedId = added.value();
        }
        QCOMPARE(bookRules(*e.engine), kernelRules());

        e.loader->refusals = 1;
        if (step == "add") {
            QCOMPARE(engineAnswer(e.engine->addFilter(e.session, filterNamed("refused", 7, FilterAction::Block, {}))),
                     QByteArray("refused"));
        } else if (step == "delete") {
            QCOMPARE(engineAnswer(e.engine->deleteFilter(e.session, doomedId)), QByteArray("refused"));
        } else if (step == "close") {
            e.engine->closeSession(doomedSession);
        } else {
            QCOMPARE(engineAnswer(e.engine->beginTransaction(e.session)), QByteArray("ok"));
            if (step != "commit delete")
                QVERIFY(e.engine->addFilter(e.session, filterNamed("refused", 7, FilterAction::Block, {})).ok());
            if (step != "commit add")
                QCOMPARE(engineAnswer(e.engine->deleteFilter(e.session, doomedId)), QByteArray("ok"));
            QCOMPARE(engineAnswer(e.engine->commitTransaction(e.session)), QByteArray("refused"));
        }
        QCOMPARE(e.loader->refusals, 0);
        QVERIFY(e.engine->lastFailure());
        const QString refusal = QString::fromStdString(e.engine->lastFailure()->text());
        QVERIFY2(refusal.contains("No such file or directory"), qPrintable(refusal));
        QTEST(kernelRules(), "kept");
        QCOMPARE(bookRules(*e.engine), kernelRules());

        // The next batch the kernel takes carries no more than that.
        QVERIFY(e.engine->addFilter(e.session, filterNamed("next", 3, FilterAction::Permit, {})).ok());
        QFETCH(QStringList, kept);
        QCOMPARE(kernelRules(), kept + QStringList { QStringLiteral("output: next: test") });
        QCOMPARE(bookRules(*e.engine), kernelRules());
    }

    // A killed process leaves its table, blocking as it did, until the next
    // engine drops it; a clean end removes it.
    // A batch the kernel turns down fails with the call and nft's own words.
    void refusalCarriesNftsWords()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        const QJsonObject batch { { "nftables", QJsonArray { QJsonObject {
            { "delete", QJsonObject { { "table", QJsonObject { { "family", "inet" }, { "name", "ky-never-made" } } } } } } } } };
        LibNftablesLoader loader;
        const platform::Status loaded = loader.run(QJsonDocument(batch).toJson(QJsonDocument::Compact));
        QVERIFY(!loaded);
        QCOMPARE(loaded.failure().call(), std::string("nft_run_cmd_from_buffer"));
        QCOMPARE(loaded.failure().errorNumber(), 0);
        QVERIFY2(QString::fromStdString(loaded.failure().peerText()).contains("No such file or directory"),
                 loaded.failure().text().c_str());
    }

    void leftoversHoldUntilDropped()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        {
            Engine killed = makeEngine();
            QVERIFY(killed.engine->addFilter(killed.session, filterNamed("block", 7, FilterAction::Block, {})).ok());
            killed.loader->deaf = true; // its end never reaches the kernel
        }
        QVERIFY(!listedTable().isEmpty());
        QCOMPARE(sendError(0), EPERM);
        Engine next = makeEngine();
        QVERIFY(next.engine->tableExists());
        QCOMPARE(engineAnswer(next.engine->dropLeftovers()), QByteArray("ok"));
        QVERIFY(!next.engine->tableExists());
        QCOMPARE(sendError(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestNftablesFilterEngine)
#include "tst_nftablesfilterengine.moc"
