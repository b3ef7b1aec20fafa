#include <QTest>

#include "client/config/import/importcontroller.h"
#include "client/ui/controllers/importuicontroller.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringrepositories.h"
#include "testfiles.h"

using namespace corvel;

namespace {
const QString kLink = QStringLiteral("vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@198.51.0.2:443?type=tcp"
                                     "&security=reality&sni=example.com&fp=chrome&pbk=abc&sid=ab12#Link");
// An OpenVPN profile that would run a script: recognised, with a warning.
const QString kProfile = QStringLiteral("client\ndev tun\nremote 192.0.2.7 1194\nscript-security 2\nup /tmp/x.sh\n"
                                        "<ca>\n%1\n</ca>\n")
                             .arg(QString(64, u'c'));
} // namespace

// The import page's controller over the real import dispatcher, store and
// keyring, with files in the test's own folder.
class TestImportUiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringRepositories> m_repositories;
    std::unique_ptr<ImportController> m_import;
    std::unique_ptr<ImportUiController> m_ui;
    QTemporaryDir m_tmp;

    struct Held
    {
        QString config, fileName, warning;
        bool nativeWireGuard = false;
        friend bool operator==(const Held &, const Held &) = default;
    };
    Held held() const
    {
        return {m_ui->property("config").toString(), m_ui->property("configFileName").toString(),
                m_ui->property("maliciousWarningText").toString(), m_ui->property("isNativeWireGuardConfig").toBool()};
    }

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_repositories = std::make_unique<KeyringRepositories>();
        if (!m_repositories->available())
            KY_FIXTURE_UNAVAILABLE(m_repositories->unavailableReason());
        m_import = std::make_unique<ImportController>(m_repositories->servers.get(), m_repositories->appSettings.get());
        m_ui = std::make_unique<ImportUiController>(m_import.get());
    }

    void cleanup()
    {
        m_ui.reset();
        m_import.reset();
        m_repositories.reset();
    }

    void fileExtractionHoldsTheLastComponent()
    {
        QVERIFY(QDir().mkpath(m_tmp.filePath("one/two")));
        const QString path = m_tmp.filePath("one/two/office.ovpn");
        QVERIFY(writeTestFile(path, kProfile.toUtf8()));
        QSignalSpy changed(m_ui.get(), &ImportUiController::importConfigChanged);
        QVERIFY(m_ui->extractConfigFromFile(path));
        QCOMPARE(changed.count(), 1);
        const Held file = held();
        QCOMPARE(file.fileName, QString("office.ovpn"));
        QVERIFY(!file.warning.isEmpty());
        QVERIFY(QJsonDocument::fromJson(file.config.toUtf8()).object().contains("containers"));

        QVERIFY(m_ui->extractConfigFromData(kLink));
        QCOMPARE(held().fileName, QString());
        QVERIFY(held().warning.isEmpty());
        m_ui->clearConfigFileName();
        QCOMPARE(changed.count(), 3);
    }

    // Each refusal reports once, without goToPageHome, and keeps what the
    // successful extraction before it found.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");      // a file in the test's folder, or data when empty
        QTest::addColumn<QByteArray>("content"); // the file's or the data's content
        QTest::addColumn<qint64>("sparseSize"); // a file of this size holding nothing
        QTest::addColumn<int>("error");
        const int invalid = int(ErrorCode::ImportInvalidConfigError);
        QTest::newRow("missing file") << "missing.conf" << QByteArray() << qint64(0)
                                      << int(ErrorCode::ImportOpenConfigError);
        QTest::newRow("folder") << "." << QByteArray() << qint64(0) << int(ErrorCode::ImportOpenConfigError);
        // Reading four GiB would take this test far beyond its time.
        QTest::newRow("file above the limit") << "huge.conf" << QByteArray() << (qint64(4) << 30) << invalid;
        QTest::newRow("file of nonsense") << "nonsense.conf" << QByteArray("no configuration") << qint64(0) << invalid;
        QTest::newRow("data of nonsense") << QString() << QByteArray("no configuration") << qint64(0) << invalid;
        QTest::newRow("broken key") << QString() << QByteArray("vpn://!!!") << qint64(0) << invalid;
        // A backup is restored only from the backup page, once the user agreed.
        QTest::newRow("pasted backup") << QString()
                                       << QByteArray(R"({"Servers/serversList":"[]","Conf/autoConnect":true})")
                                       << qint64(0) << int(ErrorCode::ImportBackupFileUseRestoreInstead);
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, sparseSize);
        QFETCH(int, error);
        QVERIFY(writeTestFile(m_tmp.filePath("office.ovpn"), kProfile.toUtf8()));
        QVERIFY(m_ui->extractConfigFromFile(m_tmp.filePath("office.ovpn")));
        const Held before = held();

        QSignalSpy changed(m_ui.get(), &ImportUiController::importConfigChanged);
        QSignalSpy errors(m_ui.get(), &ImportUiController::importErrorOccurred);
        bool extracted = true;
        if (name.isEmpty()) {
            extracted = m_ui->extractConfigFromData(QString::fromUtf8(content));
        } else {
            const QString path = m_tmp.filePath(name);
            if (sparseSize > 0) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.resize(sparseSize));
            } else if (!content.isEmpty()) {
                QVERIFY(writeTestFile(path, content));
            }
            extracted = m_ui->extractConfigFromFile(path);
        }
        QVERIFY(!extracted);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.at(0).at(0).value<ErrorCode>()), error);
        QCOMPARE(errors.at(0).at(1).toBool(), false);
        QCOMPARE(changed.count(), 0);
        QVERIFY(held() == before);
        QVERIFY(!m_repositories->appSettings->isAutoConnect());
        QCOMPARE(m_repositories->servers->serversCount(), 0);
    }

    // The window hears the outcome while the configuration is still held;
    // afterwards nothing is.
    void importConfigAnnouncesBeforeClearing()
    {
        QVERIFY(m_ui->extractConfigFromData(kLink));
        QString heldAtFinish;
        connect(m_ui.get(), &ImportUiController::importFinished, this,
                [this, &heldAtFinish] { heldAtFinish = m_ui->getConfig(); });
        QSignalSpy changed(m_ui.get(), &ImportUiController::importConfigChanged);
        m_ui->importConfig();
        QVERIFY(QJsonDocument::fromJson(heldAtFinish.toUtf8()).object().contains("containers"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_repositories->servers->serversCount(), 1);
        QCOMPARE(QJsonDocument::fromJson(held().config.toUtf8()).object(), QJsonObject());
        QVERIFY(held().fileName.isEmpty() && held().warning.isEmpty() && !held().nativeWireGuard);

        // Nothing held: the dispatcher reports its own error.
        QSignalSpy errors(m_ui.get(), &ImportUiController::importErrorOccurred);
        m_ui->importConfig();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(m_repositories->servers->serversCount(), 1);
    }

    void readTextFile()
    {
        QVERIFY(writeTestFile(m_tmp.filePath("sites.txt"), "a.example\r\nb.example\n"));
        QCOMPARE(m_ui->readTextFile(m_tmp.filePath("sites.txt")), QString("a.example\nb.example\n"));
        QCOMPARE(m_ui->readTextFile(m_tmp.filePath("missing.txt")), QString());
    }
};

QTEST_GUILESS_MAIN(TestImportUiController)
#include "tst_importuicontroller.moc"
