/*
 * Loads the one-row settings models of four service containers, edits them through setters or
 * setData() and compares what is shown with what is stored. The two can differ: an empty TProxy
 * port is stored empty but shown as the default. For the TProxy fields, tables hold a typed text,
 * its cleaned form and the value left in the model, so filtering, validation and refusal are told
 * apart. Spies on dataChanged are mostly attached after the starting value is set, so that they
 * count just the edits under test.
 */
#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "client/models/sftpconfigmodel.h"
#include "client/models/socks5proxyconfigmodel.h"
#include "client/models/torconfigmodel.h"
#include "client/models/tproxyconfigmodel.h"

using namespace corvel;

using TProxySetter = void (TProxyConfigModel::*)(const QString &);
Q_DECLARE_METATYPE(TProxySetter)

// The settings models of the SFTP, SOCKS5, TProxy and Tor containers: what
// they show, the clean-ups and checks of the TProxy fields, and that a
// refused value changes and reports nothing.
class TestServiceSettingsModels : public QObject
{
    Q_OBJECT

private slots:
    void accounts_data()
    {
        QTest::addColumn<bool>("sftp");
        QTest::addColumn<QString>("shownName");
        // Both accounts are loaded without a user name. SFTP fills in its own default, while
        // SOCKS5 leaves the name empty.
        QTest::newRow("SFTP") << true << "sftp_user";
        QTest::newRow("SOCKS5") << false << "";
    }

    void accounts()
    {
        QFETCH(bool, sftp);
        QFETCH(QString, shownName);
        SftpConfigModel sftpModel;
        Socks5ProxyConfigModel socksModel;
        // The checks run through the shared base class. The cast on the first operand gives both
        // branches one type, so the reference binds to the chosen model itself and not to a copy.
        ProxyAccountConfigModel &model = sftp ? static_cast<ProxyAccountConfigModel &>(sftpModel) : socksModel;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The user name stays unset on purpose, as the test is about what takes its place.
        ProxyAccountSettings account;
        account.port = QStringLiteral("2222");
        account.password = QStringLiteral("pw");
        if (sftp)
            sftpModel.updateModel(DockerContainer::Sftp, SftpProtocolConfig{account});
        else
            socksModel.updateModel(DockerContainer::Socks5Proxy, Socks5ProxyProtocolConfig{account});
        QCOMPARE(model.data(model.index(0), ProxyAccountConfigModel::UsernameRole).toString(), shownName);
        QCOMPARE(model.data(model.index(0), ProxyAccountConfigModel::PortRole).toString(), "2222");
        // The default name must also be in the config handed back, not just in the displayed role.
        const QString returned =
            sftp ? sftpModel.getProtocolConfig().userName : socksModel.getProtocolConfig().userName;
        QCOMPARE(returned, shownName);

        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0), "carol", ProxyAccountConfigModel::UsernameRole));
        QVERIFY(model.setData(model.index(0), "p2", ProxyAccountConfigModel::PasswordRole));
        // The role after the last one and a row past the single one are both refused. That leaves
        // two accepted edits out of four, which is the count expected from the spy.
        QVERIFY(!model.setData(model.index(0), "x", ProxyAccountConfigModel::PasswordRole + 1));
        QVERIFY(!model.setData(model.index(1), "x", ProxyAccountConfigModel::PortRole));
        QCOMPARE(changes.count(), 2);
        // Both configs are reduced to the account settings they share, so that the comparisons
        // below serve either model.
        const ProxyAccountSettings stored = sftp ? ProxyAccountSettings(sftpModel.getProtocolConfig())
                                                 : ProxyAccountSettings(socksModel.getProtocolConfig());
        QCOMPARE(stored.userName, "carol");
        QCOMPARE(stored.password, "p2");
    }

    void ports_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits among letters") << "4a4b3" << "443" << "443";
        // Non-digits are dropped and the first five digits kept: "1234567" becomes 12345. The
        // value is not compared with the port range, so 99999 stays.
        QTest::newRow("seven digits") << "1234567" << "12345" << "12345";
        // Nothing is left after filtering, so the stored port is empty and reading it gives the
        // default 443.
        QTest::newRow("letters only") << "abc" << "" << "443";
        QTest::newRow("no range check") << "99999" << "99999" << "99999";
        // These are Arabic-Indic digits. Only 0 to 9 count, so a test that accepts any Unicode
        // digit would break this row.
        QTest::newRow("other scripts' digits") << QString::fromUtf8("\u0661\u0662") << "" << "443";
    }

    void ports()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        TProxyConfigModel model;
        model.setPort(typed);
        // The stored config shows the filtered text as it is; the default appears only when the
        // port is read through getPort() or data().
        QCOMPARE(model.getProtocolConfig().port, stored);
        QCOMPARE(model.getPort(), shown);
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::PortRole).toString(), shown);
        // The HTTP port goes through the same filter. Only its stored form is compared, since its
        // default is 80 and the "shown" column holds 443.
        model.setHttpPort(typed);
        QCOMPARE(model.getProtocolConfig().httpPort, stored);
    }

    void hostnames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "proxy.example.com" << "proxy.example.com" << true << false << "proxy.example.com";
        QTest::newRow("upper case and trailing dot")
            << "Proxy.Example." << "proxy.example." << false << true << "old.example";
        // The check on the raw text fails, yet the name is stored, because the setter cleans the
        // text first and judges the result: "-.-proxy.example" turns into "proxy.example".
        QTest::newRow("leading hyphens and dots")
            << "-.-proxy.example" << "proxy.example" << false << true << "proxy.example";
        // Neither valid nor incomplete: more typing won't mend the raw text, but its cleaned form
        // is a good host name and is stored.
        QTest::newRow("blanks and odd characters")
            << "  pro xy_!.example  " << "proxy.example" << false << false << "proxy.example";
        // A host name needs a dot with something after it, so "localhost" counts as still being
        // typed and leaves the old value in place.
        QTest::newRow("no dot") << "localhost" << "localhost" << false << true << "old.example";
        QTest::newRow("empty") << "" << "" << false << true << "old.example";
        QTest::newRow("trailing hyphen") << "a.b-" << "a.b-" << false << true << "old.example";
    }

    void hostnames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sanitized);
        QFETCH(bool, valid);
        QFETCH(bool, incomplete);
        QFETCH(QString, stored);
        TProxyConfigModel model;
        // A known good value comes first, so that a refused name is seen to keep it and not to
        // clear the field.
        model.setHostname("old.example");
        QCOMPARE(model.sanitizeHostnameFieldText(typed), sanitized);
        QCOMPARE(model.isValidHostname(typed), valid);
        QCOMPARE(model.isHostnameTypingIncomplete(typed), incomplete);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setHostname(typed);
        QCOMPARE(model.getHostname(), stored);
        // The count is derived from the stored value: if the old name is still there, nothing may
        // have been announced. This works as long as no row stores "old.example" as a new value.
        QCOMPARE(changes.count(), stored == QLatin1String("old.example") ? 0 : 1);
    }

    void emails_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sanitized");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("incomplete");
        QTest::addColumn<bool>("stored");
        QTest::newRow("plain") << "ops@example.com" << "ops@example.com" << true << false << true;
        QTest::newRow("blanks and odd characters dropped")
            << " o p!s@exa mple.com " << "ops@example.com" << false << false << true;
        QTest::newRow("second @ removed") << "a@b@c.com" << "a@bc.com" << false << false << true;
        QTest::newRow("third @ stays") << "a@b@c@d.com" << "a@bc@d.com" << false << false << false;
        QTest::newRow("no dot after @") << "a@b" << "a@b" << false << true << false;
        QTest::newRow("ends with @") << "ops@" << "ops@" << false << true << false;
        QTest::newRow("empty") << "" << "" << false << true << false;
        // A top level of one letter is refused, and it is not reported as incomplete either,
        // unlike "a@b", which has no dot yet.
        QTest::newRow("short top level") << "a@b.c" << "a@b.c" << false << false << false;
    }

    void emails()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sanitized);
        QFETCH(bool, valid);
        QFETCH(bool, incomplete);
        QFETCH(bool, stored);
        TProxyConfigModel model;
        QCOMPARE(model.sanitizeAcmeEmailFieldText(typed), sanitized);
        QCOMPARE(model.isValidAcmeEmail(typed), valid);
        QCOMPARE(model.isAcmeEmailTypingIncomplete(typed), incomplete);
        model.setAcmeEmail(typed);
        // The model starts without an address, so a refused one reads back as empty. An accepted
        // one is stored in its cleaned form, not as typed.
        QCOMPARE(model.getAcmeEmail(), stored ? sanitized : QString());
    }

    void carrierModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("label");
        QTest::newRow("https") << "https" << true << "HTTPS";
        QTest::newRow("https-lanes") << "https-lanes" << true << "HTTPS lanes";
        QTest::newRow("websocket") << "websocket" << true << "WebSocket";
        QTest::newRow("websocket-lanes") << "websocket-lanes" << true << "WebSocket lanes";
        // Modes are case-sensitive, so this one is unknown. Its label matches only because
        // carrierModeLabel() falls back to "HTTPS", as the empty mode shows too.
        QTest::newRow("HTTPS") << "HTTPS" << false << "HTTPS";
        QTest::newRow("empty") << "" << false << "HTTPS";
    }

    void carrierModes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, valid);
        QFETCH(QString, label);
        TProxyConfigModel model;
        // Starts from a mode other than the default "https", so that keeping the old mode on
        // refusal can be told from falling back to the default.
        model.setCarrierMode("websocket");
        QCOMPARE(model.isValidCarrierMode(mode), valid);
        QCOMPARE(model.carrierModeLabel(mode), label);
        model.setCarrierMode(mode);
        QCOMPARE(model.getCarrierMode(), valid ? mode : QStringLiteral("websocket"));
    }

    void workers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The digits are picked out and the number is held between 1 and 32: "1x6" gives 16, 99
        // gives 32, and both 0 and a text without digits give 1.
        QTest::newRow("0") << "0" << "1";
        QTest::newRow("99") << "99" << "32";
        QTest::newRow("abc") << "abc" << "1";
        QTest::newRow("digits among letters") << "1x6" << "16";
        QTest::newRow("32") << "32" << "32";
        // Forty nines overflow any integer type. The result has to be the upper limit and not the
        // 1 that a failed conversion might suggest.
        QTest::newRow("too long for a number") << QString(40, QLatin1Char('9')) << "32";
        QTest::newRow("minus sign ignored") << "-5" << "5";
    }

    void workers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TProxyConfigModel model;
        // The field text and the stored value must agree, or the user would see a number other
        // than the one in use.
        QCOMPARE(model.sanitizeWorkersFieldText(typed), stored);
        model.setWorkers(typed);
        QCOMPARE(model.getProtocolConfig().workers, stored);
    }

    void secrets_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("taken");
        // 16 + 6 + 10 = 32 digits in mixed case. The secret is kept exactly as entered, without a
        // change of case.
        const QString hex = QStringLiteral("0123456789abcdefABCDEF0123456789");
        QTest::newRow("32 hex digits") << hex << true;
        // The blank is not trimmed, so the text has 33 characters and is refused.
        QTest::newRow("trailing blank") << hex + " " << false;
        QTest::newRow("31 digits") << hex.left(31) << false;
        QTest::newRow("not hex") << QString(32, QLatin1Char('g')) << false;
        QTest::newRow("empty") << "" << false;
    }

    void secrets()
    {
        QFETCH(QString, raw);
        QFETCH(bool, taken);
        TProxyConfigModel model;
        // setSecret() does not check the format: "kept" is no hex text but is stored, which makes
        // it a clear marker for a refused value.
        model.setSecret("kept");
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.validateAndSetSecret(raw), taken);
        QCOMPARE(model.getSecret(), taken ? raw : QStringLiteral("kept"));
        QCOMPARE(changes.count(), taken ? 1 : 0);
        // An empty text is ignored by setSecret(): the value stays and the number of announcements
        // does not grow.
        model.setSecret(QString());
        QCOMPARE(model.getSecret(), taken ? raw : QStringLiteral("kept"));
        QCOMPARE(changes.count(), taken ? 1 : 0);
    }

    void generatedSecrets()
    {
        TProxyConfigModel model;
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // A set drops repeated values, so its size equals the number of rounds only if no secret
        // came twice.
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            model.generateSecret();
            const QString secret = model.getSecret();
            // Generated secrets use lower case only, which is stricter than what
            // validateAndSetSecret() takes.
            QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(secret).hasMatch(), qPrintable(secret));
            seen.insert(secret);
        }
        QCOMPARE(seen.size(), 50);
        QCOMPARE(changes.count(), 50);
        // The third argument of dataChanged is the list of roles. Naming just the secret spares
        // views from reading the other fields again.
        QCOMPARE(changes.last().at(2).value<QList<int>>(), QList<int>{TProxyConfigModel::SecretRole});
    }

    void containerObject()
    {
        TProxyConfigModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The object has no "tproxy" member, so all the values read below are defaults filled in
        // by the load, including the enabled flag.
        const QJsonObject container{{"container", "corvel-tproxy"}};
        model.updateModel(container);
        QVERIFY(model.data(model.index(0), TProxyConfigModel::IsEnabledRole).toBool());
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::PortRole).toString(), "443");
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::HttpPortRole).toString(), "80");
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::CarrierModeRole).toString(), "https");
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::WorkersRole).toString(), "1");
        // The way back keeps the container name and writes the filled defaults out, so the port is
        // now present in an object that came without one.
        const QJsonObject config = model.getConfig();
        QCOMPARE(config.value("container").toString(), "corvel-tproxy");
        QVERIFY(config.value("tproxy").isObject());
        QCOMPARE(config.value("tproxy").toObject().value("port").toString(), "443");

        // A "tproxy" member of the wrong type reads as absent.
        model.updateModel(QJsonObject{{"tproxy", 5}});
        QCOMPARE(model.getPort(), "443");
        QVERIFY(model.getConfig().value("tproxy").isObject());
    }

    void typedLoadKeepsValues()
    {
        // Loading a typed config differs from loading a JSON object: the fields not set here, such
        // as the port, come back as they went in.
        TProxyProtocolConfig config;
        config.hostname = QStringLiteral("p.example");
        config.tgLink = QStringLiteral("tg://proxy");
        config.isEnabled = false;
        TProxyConfigModel model;
        model.updateModel(DockerContainer::TProxy, config);
        QCOMPARE(model.getProtocolConfig(), config); // no defaults filled
        QCOMPARE(model.data(model.index(0), TProxyConfigModel::TgLinkRole).toString(), "tg://proxy");
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Both link roles can be read but not set through setData(). The enabled flag can, and it
        // accounts for the single change counted below.
        QVERIFY(!model.setData(model.index(0), "x", TProxyConfigModel::TgLinkRole));
        QVERIFY(!model.setData(model.index(0), "x", TProxyConfigModel::TmeLinkRole));
        QVERIFY(model.setData(model.index(0), true, TProxyConfigModel::IsEnabledRole));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model.defaultPort(), "443");
        QCOMPARE(model.defaultHttpPort(), "80");
        QCOMPARE(model.defaultWorkers(), "1");
        QCOMPARE(model.maxWorkers(), 32);
        QCOMPARE(model.carrierModeHttps(), "https");
    }

    void longTexts()
    {
        // 65536 letters and no digit, so the port and the workers fall back to their defaults
        // while the host name tests sheer length.
        const QString text(64 * 1024, QLatin1Char('a'));
        TProxyConfigModel model;
        model.setHostname(text + ".example");
        model.setAcmeEmail(text + "@example.com");
        model.setWorkers(text);
        model.setPort(text);
        model.setCarrierMode(text);
        QVERIFY(!model.validateAndSetSecret(text));
        QCOMPARE(model.getWorkers(), "1");
        QCOMPARE(model.getPort(), "443");
        QCOMPARE(model.getCarrierMode(), "https");
        // The host name is kept whole: 65536 letters plus the 8 characters of ".example". The
        // cleaning does not cut it short.
        QCOMPARE(model.getHostname().size(), text.size() + 8);
    }

    void tor()
    {
        TorConfigModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QString());
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 1).isValid());
        // The only role tested sits on Qt::DisplayRole under the name "site", and the first number
        // after Qt::UserRole is neither readable nor writable.
        QCOMPARE(model.roleNames().value(Qt::DisplayRole), "site");
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The site text is taken without any check of its form, so this is stored and announced
        // like a real address.
        QVERIFY(model.setData(model.index(0), "not an onion address", Qt::DisplayRole));
        QVERIFY(!model.setData(model.index(0), "x", Qt::UserRole + 1));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(model.getProtocolConfig().site, "not an onion address");
        model.updateModel(DockerContainer::TorWebSite, TorProtocolConfig{"abc.onion"});
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), "abc.onion");
    }
};

// The models are used without a view, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestServiceSettingsModels)
#include "tst_servicesettingsmodels.moc"
