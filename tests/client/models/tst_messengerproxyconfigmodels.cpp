/*
 * Runs MtProxyConfigModel and TelemtConfigModel through one shared set of rules, so that a
 * difference between the two shows up as a failing row. A typical test is a pair: a _data function
 * fills a table with a twin column, and the test body fetches one row and builds a fresh model
 * behind the common base type. Values go in through setData, the setters or a load, and come back
 * through the roles, getConfig and the counts of dataChanged or modelReset. No model outlives its
 * row, so rows can run alone or in any order. Where the twins differ, the expected value is picked
 * by twin or the test names one concrete class.
 */
#include <QJsonArray>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/models/mtproxyconfigmodel.h"
#include "client/models/telemtconfigmodel.h"
#include "common/model/camouflagehost.h"
#include "qrtestsupport.h"

using namespace corvel;
using Model = MessengerProxyConfigModel;

namespace {

// Carried in the first column of the shared tables; it selects both the concrete model and the
// JSON key that belongs to it.
enum class Twin { MtProxy, Telemt };

// The caller owns the model. Deleting it through the base pointer works because QObject has a
// virtual destructor.
std::unique_ptr<Model> makeModel(Twin twin)
{
    if (twin == Twin::MtProxy)
        return std::make_unique<MtProxyConfigModel>();
    return std::make_unique<TelemtConfigModel>();
}

// The result serves two purposes: it is the key of the settings object inside the container JSON,
// and the prefix of fields in that object. For example, key + "_secret" gives mtproxy_secret or
// telemt_secret, while "port" is stored without a prefix.
QString objectKey(Twin twin)
{
    return twin == Twin::MtProxy ? u"mtproxy"_qs : u"telemt"_qs;
}

// Exactly 32 digits in mixed case (10 + 6 + 6 + 10), so comparing a stored value with it also
// proves that the case is kept.
const QString kHex32 = u"0123456789abcdefABCDEF0123456789"_qs;

// Adds the row once per twin, so every rule is checked on both.
template<typename... Values>
void bothTwins(const char *tag, const Values &...values)
{
    ((QTest::addRow("mtproxy: %s", tag) << Twin::MtProxy) << ... << values);
    ((QTest::addRow("telemt: %s", tag) << Twin::Telemt) << ... << values);
}

// Reads row 0, the only row these models have.
QVariant roleValue(const Model &model, int role)
{
    return model.data(model.index(0), role);
}

// Texts that must never break a check or a clean-up.
QStringList hostileTexts()
{
    // Long runs of one character put load on the letter, digit, colon and label paths; "a."
    // repeated 32768 times gives 65536 characters full of labels. The other texts hold broken
    // UTF-8, which decodes to replacement characters, and surrogates without a partner, which are
    // not valid UTF-16.
    return { QString(65536, u'a'), QString(65536, u'1'), QString(65536, u':'), QString("a.").repeated(32768),
             QString::fromUtf8("\xff\xfe\xc3\x28.example.com"), QString(QChar(0xdc00)) + u"host.test"_qs,
             QString(65536, QChar(0xd800)) };
}

} // namespace

// Gives Twin a metatype for the cells of the test tables. The macro has to stand at global scope,
// after the enum and outside the unnamed namespace.
Q_DECLARE_METATYPE(Twin)

class TestMessengerProxyConfigModels : public QObject
{
    Q_OBJECT

private slots:
    void twins_data()
    {
        QTest::addColumn<Twin>("twin");
        // With no further values the fold in bothTwins has only its starting operand, so each row
        // holds just the twin.
        bothTwins("");
    }

    // Qt Test finds a table only by the name of the test plus "_data", so each test that needs
    // nothing but the twin forwards to the shared table.
    void freshModelShowsDefaults_data() { twins_data(); }
    void freshModelShowsDefaults()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(roleValue(*model, Model::PortRole).toString(), u"443"_qs);
        // The stored port is still empty here, so the 443 read through the role is a fallback made
        // on reading and not a saved value.
        QCOMPARE(model->getConfig().value(objectKey(twin)).toObject().value(u"port"_qs).toString(), QString());
        QCOMPARE(roleValue(*model, Model::TransportModeRole).toString(), u"standard"_qs);
        QCOMPARE(roleValue(*model, Model::WorkersModeRole).toString(), u"auto"_qs);
        QCOMPARE(roleValue(*model, Model::WorkersRole).toString(), u"2"_qs);
        QCOMPARE(roleValue(*model, Model::IsEnabledRole).toBool(), true);
        QCOMPARE(roleValue(*model, Model::NatEnabledRole).toBool(), false);
        QCOMPARE(roleValue(*model, Model::AdditionalSecretsRole).toStringList(), QStringList());
        // Row 1 does not exist, so index(1) is an invalid index and data must answer with an
        // invalid QVariant. The same goes for the two role numbers below, which must not fall
        // through to some default.
        QVERIFY(!model->data(model->index(1), Model::PortRole).isValid());
        QVERIFY(!roleValue(*model, 256).isValid());
        QVERIFY(!roleValue(*model, 276).isValid());
        QCOMPARE(model->getTransportMode(), u"standard"_qs);
        QCOMPARE(model->getTlsDomain(), QString::fromLatin1(kDefaultFakeTlsDomain));
        QCOMPARE(model->getPublicHost(), QString());
    }

    void defaultFakeTlsDomainIsABareValidDomain()
    {
        const QString domain = QString::fromLatin1(kDefaultFakeTlsDomain);
        QVERIFY(!domain.startsWith(u"www."_qs));
        QVERIFY(MtProxyConfigModel().isValidFakeTlsDomain(domain));
    }

    void constantsAndDifferences_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<int>("maxWorkers");
        QTest::addColumn<int>("slotTotal");
        QTest::addColumn<int>("roles");
        // These totals pin the interface: adding or removing a public slot or a role in a model
        // changes the count, and the row must be changed along with it.
        QTest::newRow("mtproxy") << Twin::MtProxy << 19 << 49 << 15;
        QTest::newRow("telemt") << Twin::Telemt << 32 << 52 << 19;
    }

    void constantsAndDifferences()
    {
        QFETCH(Twin, twin);
        QFETCH(int, maxWorkers);
        QFETCH(int, slotTotal);
        QFETCH(int, roles);
        auto model = makeModel(twin);
        QCOMPARE(model->maxWorkers(), maxWorkers);
        QCOMPARE(model->defaultPort(), u"443"_qs);
        QCOMPARE(model->defaultWorkers(), u"2"_qs);
        QCOMPARE(model->defaultTlsDomain(), QString::fromLatin1(kDefaultFakeTlsDomain));
        QCOMPARE(model->transportModeStandard(), u"standard"_qs);
        QCOMPARE(model->transportModeFakeTLS(), u"faketls"_qs);
        QCOMPARE(model->workersModeAuto(), u"auto"_qs);
        QCOMPARE(model->workersModeManual(), u"manual"_qs);
        QCOMPARE(model->mtProxyBotTagHexLength(), 32);

        const QMetaObject *meta = model->metaObject();
        int slotCount = 0;
        int signalCount = 0;
        bool hasNormalize = false;
        // methodCount includes inherited methods, so starting at the count of QAbstractListModel
        // skips everything Qt declares and visits only what the models add. Only public slots are
        // counted, not Q_INVOKABLE methods, and moc lists a slot with default arguments once more
        // for each shortened form.
        for (int i = QAbstractListModel::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            slotCount += method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public;
            signalCount += method.methodType() == QMetaMethod::Signal;
            hasNormalize |= method.name() == "normalizeFakeTlsDomainInput";
        }
        QCOMPARE(slotCount, slotTotal);
        // The models add no signals of their own; changes are announced through the inherited
        // dataChanged and modelReset.
        QCOMPARE(signalCount, 0);
        QCOMPARE(hasNormalize, twin == Twin::MtProxy);

        const QHash<int, QByteArray> names = model->roleNames();
        QCOMPARE(names.size(), roles);
        QCOMPARE(names.value(Model::PortRole), "port");
        QCOMPARE(names.value(Model::AdditionalSecretsRole), "additionalSecrets");
        QCOMPARE(names.value(Model::NatExternalIpRole), "natExternalIp");
        // The role numbers exist in the shared enum for both twins, but only Telemt may name, read
        // or write the extra ones. For MtProxy, data gives an invalid QVariant and setData returns
        // false.
        QCOMPARE(names.contains(Model::UserNameRole), twin == Twin::Telemt);
        QCOMPARE(roleValue(*model, Model::MaskEnabledRole).isValid(), twin == Twin::Telemt);
        QCOMPARE(model->setData(model->index(0), true, Model::TlsEmulationRole), twin == Twin::Telemt);
    }

    void telemtExtras()
    {
        TelemtConfigModel model;
        QCOMPARE(roleValue(model, Model::MaskEnabledRole).toBool(), true);
        QCOMPARE(roleValue(model, Model::UseMiddleProxyRole).toBool(), true);
        QCOMPARE(roleValue(model, Model::TlsEmulationRole).toBool(), false);
        QCOMPARE(roleValue(model, Model::UserNameRole).toString(), u"corvel"_qs);
        // Each value set below differs from the default checked above, so four setters must give
        // four signals.
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setMaskEnabled(false);
        model.setUseMiddleProxy(false);
        model.setTlsEmulation(true);
        model.setUserName(u"alice"_qs);
        QCOMPARE(changes.count(), 4);
        const TelemtProtocolConfig config = model.getProtocolConfig();
        QVERIFY(!config.maskEnabled);
        QVERIFY(!config.useMiddleProxy);
        QVERIFY(config.tlsEmulation);
        QCOMPARE(config.userName, u"alice"_qs);
    }

    void typedLoads()
    {
        TelemtConfigModel telemt;
        // A typed load of an empty Telemt configuration writes the defaults into the configuration
        // itself, so they come back from getProtocolConfig and not only from the roles.
        telemt.updateModel(DockerContainer::Telemt, TelemtProtocolConfig());
        const TelemtProtocolConfig filled = telemt.getProtocolConfig();
        QCOMPARE(filled.userName, u"corvel"_qs);
        QCOMPARE(filled.port, u"443"_qs);
        QCOMPARE(filled.transportMode, u"standard"_qs);
        QCOMPARE(filled.workersMode, u"auto"_qs);
        QCOMPARE(filled.workers, u"2"_qs);

        MtProxyConfigModel mtproxy;
        MtProxyProtocolConfig config;
        // A typed MtProxy load takes the fields as they are: the malformed tag survives and the
        // port stays empty, with 443 appearing only in the role. The JSON load below behaves
        // differently on both points.
        config.tag = u"not a tag"_qs;
        mtproxy.updateModel(DockerContainer::MtProxy, config);
        QCOMPARE(mtproxy.getProtocolConfig().port, QString());
        QCOMPARE(mtproxy.getProtocolConfig().tag, u"not a tag"_qs);
        QCOMPARE(roleValue(mtproxy, Model::PortRole).toString(), u"443"_qs);
    }

    void jsonLoads_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("storedTag");
        QTest::addColumn<QString>("loadedTag");
        // The leading blank and the 0x prefix go, which leaves exactly 32 digits. In the next row
        // five digits cannot form a tag, so MtProxy loads an empty one, whereas Telemt keeps the
        // same text untouched.
        QTest::newRow("mtproxy cleans the tag") << Twin::MtProxy << u" 0x"_qs + kHex32 << kHex32;
        QTest::newRow("mtproxy drops a broken tag") << Twin::MtProxy << u"12345"_qs << QString();
        QTest::newRow("telemt keeps the tag as read") << Twin::Telemt << u"12345"_qs << u"12345"_qs;
    }

    void jsonLoads()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, storedTag);
        QFETCH(QString, loadedTag);
        auto model = makeModel(twin);
        const QString key = objectKey(twin);
        // The spy must exist before the load, or the reset would be missed.
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        const QJsonObject container{ { "container", "proxy" },
                                     { key, QJsonObject{ { key + u"_tag"_qs, storedTag },
                                                         { key + u"_secret"_qs, kHex32 } } } };
        // The call goes by name through the meta-object, which selects the overload taking a
        // QJsonObject. A signature that does not match would only return false with a warning at
        // run time, and the reset count on the next line catches that.
        QMetaObject::invokeMethod(model.get(), "updateModel", Q_ARG(QJsonObject, container));
        QCOMPARE(resets.count(), 1);
        const QJsonObject settings = model->getConfig().value(key).toObject();
        QCOMPARE(settings.value(key + u"_tag"_qs).toString(), loadedTag);
        // The JSON had no port, mode or workers, so these values show that the load fills the
        // defaults into the stored settings, unlike a fresh model, whose port is empty in
        // getConfig.
        QCOMPARE(settings.value(u"port"_qs).toString(), u"443"_qs);
        QCOMPARE(settings.value(key + u"_transport_mode"_qs).toString(), u"standard"_qs);
        QCOMPARE(settings.value(key + u"_workers_mode"_qs).toString(), u"auto"_qs);
        QCOMPARE(settings.value(key + u"_workers"_qs).toString(), u"2"_qs);
        // The key is written out in full because it must stay absent or empty in the MtProxy
        // settings too.
        QCOMPARE(settings.value(u"telemt_user_name"_qs).toString(), twin == Twin::Telemt ? u"corvel"_qs : QString());
        QCOMPARE(roleValue(*model, Model::SecretRole).toString(), kHex32);
    }

    void tagRule_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        // The test body stores this tag first, so a refused input can be told from one that was
        // stored or that cleared the field.
        const QString old = u"ffffffffffffffffffffffffffffffff"_qs;
        bothTwins("blank 0X, mixed case, blank", u" 0X"_qs + kHex32 + u" "_qs, true, kHex32);
        // Five hex digits are neither nothing nor a full 32, so the input is refused and the
        // earlier tag stays.
        bothTwins("too short", u"12345"_qs, false, old);
        bothTwins("empty", QString(), true, QString());
        // After "zz" come 34 hex digits in a row; the first 32 are taken and the final "99" is
        // dropped.
        bothTwins("first run of 32 in a longer text", u"zz"_qs + kHex32 + u"99"_qs, true, kHex32);
        // No unbroken run of 32 exists here, so the digits are collected across the dashes: 16
        // pairs make 32.
        bothTwins("digits spread out", u"01-23-45-67-89-ab-cd-ef-01-23-45-67-89-ab-cd-ef"_qs, true,
                  u"0123456789abcdef0123456789abcdef"_qs);
        // With no hex digit the text cleans down to empty, and that is accepted as clearing the
        // tag, just like empty input. The "z" and invalid UTF-8 rows below follow the same path.
        bothTwins("no hex at all", u"xyz"_qs, true, QString());
        bothTwins("64 KiB of hex", QString(65536, u'a'), true, QString(32, u'a'));
        bothTwins("64 KiB without hex", QString(65536, u'z'), true, QString());
        bothTwins("invalid utf-8", QString::fromUtf8("\xff\xfe"), true, QString());
    }

    void tagRule()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        auto model = makeModel(twin);
        QVERIFY(model->setData(model->index(0), u"ffffffffffffffffffffffffffffffff"_qs, Model::TagRole));
        QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
        QCOMPARE(model->setData(model->index(0), input, Model::TagRole), accepted);
        // A refused value must not announce a change.
        QCOMPARE(changes.count(), accepted ? 1 : 0);
        QCOMPARE(roleValue(*model, Model::TagRole).toString(), stored);
        QCOMPARE(model->sanitizeMtProxyTagFieldText(input).size() <= 32, true);
        // The setter runs after setData on the same model: a refused text must still leave the
        // preset tag, and an accepted one must give the same stored tag again.
        model->setTag(input);
        QCOMPARE(roleValue(*model, Model::TagRole).toString(), stored);
    }

    void tagChecks_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("incomplete");
        // Empty text is both valid, since the tag is optional, and incomplete, since typing may go
        // on. The two answers are separate and not opposites.
        bothTwins("empty", QString(), true, true);
        bothTwins("32 hex", kHex32, true, false);
        // The validity check does not trim, so a blank spoils a full tag. The incomplete check
        // does: trimmed, this has all 32 digits and is no longer incomplete, while 31 digits with
        // blanks around them still are.
        bothTwins("blank around 32 hex", u" "_qs + kHex32, false, false);
        bothTwins("31 hex", kHex32.left(31), false, true);
        bothTwins("blank around 31 hex", u" "_qs + kHex32.left(31) + u" "_qs, false, true);
        // One digit too many can't be mended by typing further, so the text is neither valid nor
        // incomplete.
        bothTwins("33 hex", kHex32 + u"0"_qs, false, false);
        bothTwins("not hex", u"abcx"_qs, false, false);
        bothTwins("64 KiB", QString(65536, u'a'), false, false);
    }

    void tagChecks()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, incomplete);
        auto model = makeModel(twin);
        QCOMPARE(model->isValidMtProxyTag(text), valid);
        QCOMPARE(model->isMtProxyTagTypingIncomplete(text), incomplete);
    }

    void publicHostChecks_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("incomplete");
        // Unlike the tag and the fake TLS domain, an empty public host is valid without also
        // counting as incomplete.
        bothTwins("empty", QString(), true, false);
        // Upper case is refused for the public host, although the fake TLS domain accepts the very
        // same text.
        bothTwins("upper-case letter", u"Site.test"_qs, false, false);
        bothTwins("lower-case domain", u"site.test"_qs, true, false);
        bothTwins("blank around", u" site.test "_qs, true, false);
        // The loopback address is complete and refused. "::" in the next row is refused as well,
        // but may still grow into a usable address such as "::5".
        bothTwins("ipv6 loopback", u"::1"_qs, false, false);
        bothTwins("unspecified ipv6", u"::"_qs, false, true);
        bothTwins("ipv6", u"2001:db8::5"_qs, true, false);
        bothTwins("ipv4", u"1.2.3.4"_qs, true, false);
        bothTwins("ipv4 being typed", u"10.0.0."_qs, false, true);
        // 300 is above 255, and further typing can't bring it back into range; "10.0.0." above
        // only lacks its last part.
        bothTwins("ipv4 out of range", u"10.0.0.300"_qs, false, false);
        bothTwins("short ipv4", u"10.1"_qs, false, true);
        bothTwins("single label", u"myhost"_qs, false, true);
        bothTwins("digits only", u"12345"_qs, false, true);
        bothTwins("ipv6 being typed", u"2001:db8:"_qs, false, true);
        // Three groups without "::" are too few for an IPv6 address, so more input is expected.
        bothTwins("ipv6 group being typed", u"2001:db8:1"_qs, false, true);
        bothTwins("three colons", u"2001:::1"_qs, false, false);
        bothTwins("broken domain", u"a..b"_qs, false, false);
        // 250 letters and ".com" make 254 characters, one more than the 253 the host clean-up
        // keeps. The first label is also far over the 63 that DNS allows.
        bothTwins("254 characters", QString(250, u'a') + u".com"_qs, false, false);
        // Without a dot this reads as a single label still being typed, even at this length; the
        // incomplete check sets no limit here.
        bothTwins("64 KiB", QString(65536, u'a'), false, true);
        bothTwins("64 KiB of digits", QString(65536, u'7'), false, true);
        bothTwins("invalid utf-8", QString::fromUtf8("\xff\xfe.test"), false, false);
    }

    void publicHostChecks()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, incomplete);
        auto model = makeModel(twin);
        QCOMPARE(model->isValidPublicHost(text), valid);
        QCOMPARE(model->isPublicHostTypingIncomplete(text), incomplete);

        // The setter stores only what the check passes, trimmed.
        model->setPublicHost(u"old.test"_qs);
        model->setPublicHost(text);
        // Empty input is valid, so it replaces old.test with nothing, and " site.test " is stored
        // without its blanks. An invalid text leaves old.test in place.
        QCOMPARE(model->getPublicHost(), valid ? text.trimmed() : u"old.test"_qs);
    }

    void publicHostFallsBackToTheServer_data() { twins_data(); }
    void publicHostFallsBackToTheServer()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        const QJsonObject container{ { "hostName", "203.0.113.5" } };
        QMetaObject::invokeMethod(model.get(), "updateModel", Q_ARG(QJsonObject, container));
        // With no public host set, the role shows the server's hostName. getPublicHost stays
        // empty, so the fallback is never mistaken for something the user entered.
        QCOMPARE(roleValue(*model, Model::PublicHostRole).toString(), u"203.0.113.5"_qs);
        QCOMPARE(model->getPublicHost(), QString());
    }

    void fakeTlsDomainChecks_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("incomplete");
        // The third answer is about what the field lets the user type and is looser than the other
        // two: "cdn..x" is allowed as input although it is neither valid nor incomplete.
        QTest::addColumn<bool>("inputAllowed");
        bothTwins("empty", QString(), true, true, true);
        bothTwins("upper-case letter", u"Site.test"_qs, true, false, true);
        // An IPv4 address is no domain, yet it counts as incomplete, as digits alone do, because
        // further characters can turn it into a name. The colons of an IPv6 address rule that out
        // at once.
        bothTwins("ipv4", u"1.2.3.4"_qs, false, true, true);
        bothTwins("ipv6", u"::1"_qs, false, false, false);
        bothTwins("digits only", u"12345"_qs, false, true, true);
        bothTwins("single label", u"cdn"_qs, false, true, true);
        bothTwins("double dot", u"cdn..x"_qs, false, false, true);
        bothTwins("trailing dot", u"cdn."_qs, false, true, true);
        bothTwins("with a path", u"cdn.test/x"_qs, false, false, false);
        bothTwins("with a blank", u"cd n.test"_qs, false, false, false);
        // 60 + 1 + 50 + 4 gives 115 bytes, over the limit; the next row has 60 + 1 + 46 + 4,
        // exactly the 111 that still pass.
        bothTwins("over 111 bytes", QString(60, u'a') + u"."_qs + QString(50, u'b') + u".com"_qs, false, true, true);
        bothTwins("111 bytes", QString(60, u'a') + u"."_qs + QString(46, u'b') + u".com"_qs, true, false, true);
        bothTwins("64 KiB", QString(65536, u'a'), false, true, false);
        bothTwins("invalid utf-8", QString::fromUtf8("\xff\xfe.test"), false, false, false);
    }

    void fakeTlsDomainChecks()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, incomplete);
        QFETCH(bool, inputAllowed);
        auto model = makeModel(twin);
        QCOMPARE(model->isValidFakeTlsDomain(text), valid);
        QCOMPARE(model->isFakeTlsDomainTypingIncomplete(text), incomplete);
        QCOMPARE(model->isFakeTlsDomainInputAllowed(text), inputAllowed);

        // Storing a known domain first makes a refused text visible, since it must leave old.test
        // unchanged.
        model->setTlsDomain(u"old.test"_qs);
        model->setTlsDomain(text);
        const QString expected = valid ? text.trimmed() : u"old.test"_qs;
        const QString key = objectKey(twin);
        QCOMPARE(model->getConfig().value(key).toObject().value(key + u"_tls_domain"_qs).toString(), expected);
    }

    void fakeTlsDomainCleanUps_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("sanitized");
        bothTwins("pasted address", u" HTTPS://www.Site.test:8443/path "_qs, u"Site.test"_qs, u"Site.test"_qs);
        bothTwins("www of a single label", u"www.localhost"_qs, u"www.localhost"_qs, u"www.localhost"_qs);
        bothTwins("http with user", u"http://user:pw@cdn.test/x"_qs, u"cdn.test"_qs, u"cdn.test"_qs);
        // Normalizing only takes an address apart and leaves odd characters alone; the field
        // clean-up also removes "_", "!" and the inner blank, giving cdn.test.
        bothTwins("odd characters", u"cd_n!.te st"_qs, u"cd_n!.te st"_qs, u"cdn.test"_qs);
        bothTwins("64 KiB", QString(65536, u'a'), QString(65536, u'a'), QString(253, u'a'));
        // The literal is split because "a" is a hex digit and would otherwise be read as part of
        // the \xfe escape.
        bothTwins("invalid utf-8", QString::fromUtf8("\xff\xfe" "a.test"), QString::fromUtf8("\xff\xfe" "a.test"),
                  u"a.test"_qs);
    }

    void fakeTlsDomainCleanUps()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, input);
        QFETCH(QString, normalized);
        QFETCH(QString, sanitized);
        auto model = makeModel(twin);
        QCOMPARE(model->sanitizeFakeTlsDomainFieldText(input), sanitized);
        // Only the MtProxy model has this slot. The cast is correct because makeModel built that
        // very type for this twin; in Telemt rows the normalized column is not compared.
        if (twin == Twin::MtProxy)
            QCOMPARE(static_cast<MtProxyConfigModel *>(model.get())->normalizeFakeTlsDomainInput(input), normalized);
    }

    void fieldCleanUps_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("publicHost");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("ipv4");
        // Each field keeps its own characters: the host keeps letters, digits, ":", "." and "-",
        // the port digits only, and the IPv4 field digits and dots. Hence "ab:1.23-4", "1234" and
        // "1.234" from one input.
        bothTwins("mixed", u" a_b:1.2/3-4 "_qs, u"ab:1.23-4"_qs, u"1234"_qs, u"1.234"_qs);
        bothTwins("long digits", u"1234567890"_qs, u"1234567890"_qs, u"12345"_qs, u"1234567890"_qs);
        // The text has 17 characters. The IPv4 field stops at 15, the longest dotted form, which
        // cuts off the ".1"; the port takes the first five digits, skipping the dot.
        bothTwins("long address", u"100.100.100.100.1"_qs, u"100.100.100.100.1"_qs, u"10010"_qs, u"100.100.100.100"_qs);
        bothTwins("64 KiB", QString(65536, u'9'), QString(253, u'9'), u"99999"_qs, QString(15, u'9'));
        bothTwins("invalid utf-8", QString::fromUtf8("\xff\xfe" "1"), u"1"_qs, u"1"_qs, u"1"_qs);
    }

    void fieldCleanUps()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, input);
        QFETCH(QString, publicHost);
        QFETCH(QString, port);
        QFETCH(QString, ipv4);
        auto model = makeModel(twin);
        QCOMPARE(model->sanitizePublicHostFieldText(input), publicHost);
        QCOMPARE(model->sanitizePortFieldText(input), port);
        QCOMPARE(model->sanitizeOptionalIpv4FieldText(input), ipv4);
    }

    void natAddresses_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        bothTwins("address", u"10.0.0.2"_qs, true, u"10.0.0.2"_qs);
        bothTwins("trimmed", u" 10.0.0.2 "_qs, true, u"10.0.0.2"_qs);
        bothTwins("empty", QString(), true, QString());
        // Blanks trim down to empty, which is accepted and clears the address.
        bothTwins("blank", u"  "_qs, true, QString());
        // Some parsers accept fewer than four parts; here all four are required, so the preset
        // address stays.
        bothTwins("short form", u"10.1"_qs, false, u"192.0.2.1"_qs);
        bothTwins("out of range", u"10.0.0.256"_qs, false, u"192.0.2.1"_qs);
        bothTwins("ipv6", u"::1"_qs, false, u"192.0.2.1"_qs);
        bothTwins("64 KiB", QString(65536, u'1'), false, u"192.0.2.1"_qs);
    }

    void natAddresses()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        auto model = makeModel(twin);
        QCOMPARE(model->isValidOptionalIpv4(input), accepted);
        for (int role : { int(Model::NatInternalIpRole), int(Model::NatExternalIpRole) }) {
            // The preset is written again for each role, so that the result for one field can't
            // hide a failure in the other.
            QVERIFY(model->setData(model->index(0), u"192.0.2.1"_qs, role));
            QCOMPARE(model->setData(model->index(0), input, role), accepted);
            QCOMPARE(roleValue(*model, role).toString(), stored);
        }
        // Two different addresses are used so that a setter writing to the wrong field would show
        // when the input is refused.
        model->setNatInternalIp(u"192.0.2.7"_qs);
        model->setNatExternalIp(u"192.0.2.8"_qs);
        model->setNatInternalIp(input);
        model->setNatExternalIp(input);
        QCOMPARE(roleValue(*model, Model::NatInternalIpRole).toString(), accepted ? stored : u"192.0.2.7"_qs);
        QCOMPARE(roleValue(*model, Model::NatExternalIpRole).toString(), accepted ? stored : u"192.0.2.8"_qs);
    }

    void plainSettersStoreAsGiven_data() { twins_data(); }
    void plainSettersStoreAsGiven()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
        // These setters do not clean or check their value: the port keeps its blank and letter,
        // and 99 workers is above the limit of both twins. Callers have to run the checks
        // themselves.
        model->setPort(u" 8443x"_qs);
        model->setTransportMode(u"faketls"_qs);
        model->setWorkersMode(u"manual"_qs);
        model->setWorkers(u"99"_qs);
        model->setNatEnabled(true);
        model->setEnabled(false);
        model->setSecret(QString());
        model->setSecret(u"not hex"_qs);
        // Eight setter calls give seven signals: setting an empty secret on a fresh model is
        // expected to pass without one.
        QCOMPARE(changes.count(), 7);
        // The third argument of dataChanged is the list of changed roles, so a view is told to
        // refresh just this one.
        QCOMPARE(changes.last().at(2).value<QList<int>>(), QList<int>{ Model::SecretRole });
        QCOMPARE(roleValue(*model, Model::PortRole).toString(), u" 8443x"_qs);
        QCOMPARE(roleValue(*model, Model::SecretRole).toString(), u"not hex"_qs);
        QCOMPARE(roleValue(*model, Model::IsEnabledRole).toBool(), false);
        // Both link roles refuse writes, and row 1 is refused because its index is invalid.
        QVERIFY(!model->setData(model->index(0), u"tg://x"_qs, Model::TgLinkRole));
        QVERIFY(!model->setData(model->index(0), u"https://x"_qs, Model::TmeLinkRole));
        QVERIFY(!model->setData(model->index(1), u"1"_qs, Model::PortRole));

        // Unlike setSecret, this one checks first and does not trim: a leading blank or a missing
        // digit is refused, while mixed case passes and is stored unchanged.
        QVERIFY(!model->validateAndSetSecret(u" "_qs + kHex32));
        QVERIFY(!model->validateAndSetSecret(kHex32.left(31)));
        QVERIFY(model->validateAndSetSecret(kHex32));
        QCOMPARE(roleValue(*model, Model::SecretRole).toString(), kHex32);
    }

    void getConfigKeepsTheOtherKeys_data() { twins_data(); }
    void getConfigKeepsTheOtherKeys()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        const QString key = objectKey(twin);
        // The outer keys must survive a load and a save, while the settings object is rebuilt from
        // the fields the model knows, so "junk" disappears.
        const QJsonObject container{ { "container", "docker_proxy" },
                                     { "hostName", "203.0.113.5" },
                                     { key, QJsonObject{ { key + u"_secret"_qs, kHex32 }, { "junk", 1 } } } };
        QMetaObject::invokeMethod(model.get(), "updateModel", Q_ARG(QJsonObject, container));
        model->setPort(u"8443"_qs);
        const QJsonObject config = model->getConfig();
        QCOMPARE(config.value(u"container"_qs).toString(), u"docker_proxy"_qs);
        QCOMPARE(config.value(u"hostName"_qs).toString(), u"203.0.113.5"_qs);
        const QJsonObject settings = config.value(key).toObject();
        QCOMPARE(settings.value(u"port"_qs).toString(), u"8443"_qs);
        QCOMPARE(settings.value(key + u"_secret"_qs).toString(), kHex32);
        QVERIFY(!settings.contains(u"junk"_qs));
        // Just the three outer keys that were loaded, so saving adds none of its own.
        QCOMPARE(config.size(), 3);
    }

    void secrets_data() { twins_data(); }
    void secrets()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        const QRegularExpression secretForm(u"^[0-9a-f]{32}$"_qs);
        QSet<QString> seen;
        // 32 hex digits hold 128 bits, so a repeat among 64 secrets is practically impossible
        // unless the generator is not random. The set would then hold fewer than 64 entries.
        for (int i = 0; i < 64; ++i) {
            model->generateSecret();
            const QString secret = roleValue(*model, Model::SecretRole).toString();
            QVERIFY2(secretForm.match(secret).hasMatch(), qPrintable(secret));
            seen.insert(secret);
        }
        QCOMPARE(seen.size(), 64);

        // The spy is created after the loop so that it counts only changes to the additional
        // secrets.
        QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
        model->addAdditionalSecret();
        model->addAdditionalSecret();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().at(2).value<QList<int>>(), QList<int>{ Model::AdditionalSecretsRole });
        const QStringList added = roleValue(*model, Model::AdditionalSecretsRole).toStringList();
        QCOMPARE(added.size(), 2);
        for (const QString &secret : added)
            QVERIFY(secretForm.match(secret).hasMatch());

        // Two secrets are stored, so the valid positions are 0 and 1. Past the end, just past the
        // end and negative must all be ignored, without a signal.
        model->removeAdditionalSecret(5);
        model->removeAdditionalSecret(2);
        model->removeAdditionalSecret(-1);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(roleValue(*model, Model::AdditionalSecretsRole).toStringList(), added);
        model->removeAdditionalSecret(0);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(roleValue(*model, Model::AdditionalSecretsRole).toStringList(), QStringList{ added.at(1) });

        // The role keeps empty entries, so three come back, whereas additionalSecretsList leaves
        // them out and returns only the one filled secret.
        QVERIFY(model->setData(model->index(0), QStringList{ "", kHex32, "" }, Model::AdditionalSecretsRole));
        QCOMPARE(roleValue(*model, Model::AdditionalSecretsRole).toStringList().size(), 3);
        QCOMPARE(model->additionalSecretsList(), QVariantList{ kHex32 });
    }

    void qrCode_data()
    {
        QTest::addColumn<Twin>("twin");
        QTest::addColumn<QString>("text");
        bothTwins("link", u"tg://proxy?server=203.0.113.5&port=443&secret=ee0123456789abcdef"_qs);
        bothTwins("non-ascii", u"https://t.me/proxy?server=пример.test"_qs);
    }

    void qrCode()
    {
        QFETCH(Twin, twin);
        QFETCH(QString, text);
        auto model = makeModel(twin);
        const QString uri = model->generateQrCode(text);
        QVERIFY(uri.startsWith(u"data:image/svg;base64,"_qs));
        QString error;
        // Decoding the image back to text proves that the code can be read; the non-ASCII row
        // shows that the encoding survives the round trip.
        QCOMPARE(test::decodeQrDataUri(uri, &error), text);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(model->generateQrCode(QString()), QString());
        // A QR code holds at most 2953 bytes in byte mode, so this text can't fit, and the answer
        // is an empty string, as for empty input.
        QCOMPARE(model->generateQrCode(QString(65536, u'a')), QString());
    }

    void hostileTextsEverywhere_data() { twins_data(); }
    void hostileTextsEverywhere()
    {
        QFETCH(Twin, twin);
        auto model = makeModel(twin);
        // Every text below is invalid for the four setters called in the loop, so the
        // configuration must come out equal to this copy.
        const QJsonObject before = model->getConfig();
        for (const QString &text : hostileTexts()) {
            QVERIFY(!model->isValidPublicHost(text));
            QVERIFY(!model->isPublicHostInputAllowed(text));
            // The result is ignored on purpose, here and in the other incomplete checks, because
            // it differs between the texts; the call only has to return.
            model->isPublicHostTypingIncomplete(text);
            QVERIFY(!model->isValidFakeTlsDomain(text));
            model->isFakeTlsDomainTypingIncomplete(text);
            QVERIFY(!model->isFakeTlsDomainInputAllowed(text));
            QVERIFY(!model->isValidMtProxyTag(text));
            model->isMtProxyTagTypingIncomplete(text);
            QVERIFY(!model->isValidOptionalIpv4(text));
            // Each clean-up has a fixed upper length whatever the input: 253 for both host fields,
            // 5 for the port, 32 for the tag and 15 for an IPv4 address.
            QVERIFY(model->sanitizeFakeTlsDomainFieldText(text).size() <= 253);
            QVERIFY(model->sanitizePublicHostFieldText(text).size() <= 253);
            QVERIFY(model->sanitizePortFieldText(text).size() <= 5);
            QVERIFY(model->sanitizeMtProxyTagFieldText(text).size() <= 32);
            QVERIFY(model->sanitizeOptionalIpv4FieldText(text).size() <= 15);
            QVERIFY(!model->validateAndSetSecret(text));
            model->setPublicHost(text);
            model->setTlsDomain(text);
            model->setNatInternalIp(text);
            model->setNatExternalIp(text);
        }
        QCOMPARE(model->getConfig(), before);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output must be included after it;
// without that the meta-object code is missing and linking fails.
QTEST_MAIN(TestMessengerProxyConfigModels)

#include "tst_messengerproxyconfigmodels.moc"
