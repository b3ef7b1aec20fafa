#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "client/config/export/exportcontroller.h"
#include "client/ui/controllers/exportuicontroller.h"
#include "common/model/serverconfigtype.h"
#include "desktopurlrecorder.h"
#include "qrtestsupport.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringrepositories.h"
#include "testfiles.h"

using namespace corvel;

// Declared before the test uses it: an optimizing build instantiates the
// type's meta-type id where the test class ends.
Q_DECLARE_METATYPE(std::function<void(ExportUiController &)>)

namespace {
// Text that does not compress, as keys are.
QString keyLikeText(qsizetype size)
{
    return QString::fromLatin1(test::randomBytes(size).toBase64(QByteArray::Base64UrlEncoding).left(size));
}
} // namespace

// The share page's controller over the real export, store and keyring; the
// QR images are read back with zbarimg, files go to the test's own folder.
class TestExportUiController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringRepositories> m_repositories;
    std::unique_ptr<ExportController> m_export;
    std::unique_ptr<ExportUiController> m_ui;
    std::unique_ptr<DesktopUrlRecorder> m_desktop;
    QTemporaryDir m_tmp;

    bool holdsNothing() const
    {
        return m_ui->getConfig().isEmpty() && m_ui->getNativeConfigString().isEmpty() && m_ui->getQrCodes().isEmpty()
            && m_ui->property("qrCodesCount").toInt() == 0;
    }

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_repositories = std::make_unique<KeyringRepositories>();
        if (!m_repositories->available())
            KY_FIXTURE_UNAVAILABLE(m_repositories->unavailableReason());
        m_export = std::make_unique<ExportController>(m_repositories->servers.get(), m_repositories->appSettings.get());
        m_ui = std::make_unique<ExportUiController>(m_export.get());
        m_desktop = std::make_unique<DesktopUrlRecorder>();
    }

    void cleanup()
    {
        m_desktop.reset();
        m_ui.reset();
        m_export.reset();
        m_repositories.reset();
    }

    void fullAccessKeyIsHeldAndSaved()
    {
        const QJsonObject record{{"hostName", "192.0.2.10"}, {"userName", "root"}, {"password", "pw"}, {"port", 22},
                                 {"description", "Home"},
                                 {"containers", QJsonArray{QJsonObject{{"container", "corvel-openvpn"}}}},
                                 {"defaultContainer", "corvel-openvpn"}};
        const QString id = m_repositories->servers->addServer(QString(), record, ServerConfigType::SelfHosted);
        QCOMPARE(m_repositories->servers->serversCount(), 1);

        QSignalSpy changed(m_ui.get(), &ExportUiController::exportConfigChanged);
        m_ui->generateFullAccessConfig(id);
        QCOMPARE(changed.count(), 2);
        QVERIFY(m_ui->getConfig().startsWith("vpn://"));
        QVERIFY(m_ui->property("qrCodesCount").toInt() >= 1);
        QString error;
        // The images carry the key's bytes, as the key's text encodes them.
        QCOMPARE(test::scanQrSeries(m_ui->getQrCodes(), &error),
                 QByteArray::fromBase64(m_ui->getConfig().mid(6).toLatin1(), QByteArray::Base64UrlEncoding));

        const QString file = m_tmp.filePath("key.vpn");
        m_ui->exportConfig(file);
        QCOMPARE(QString::fromUtf8(readTestFile(file)), m_ui->getConfig());
    }

    // A failed generation: one change (the emptying), one error, nothing
    // held, and nothing to save over the user's file.
    void failedGenerationHoldsNothing_data()
    {
        QTest::addColumn<std::function<void(ExportUiController &)>>("generate");
        using Generate = std::function<void(ExportUiController &)>;
        QTest::newRow("full access") << Generate([](ExportUiController &ui) { ui.generateFullAccessConfig("none"); });
        QTest::newRow("connection") << Generate([](ExportUiController &ui) { ui.generateConnectionConfig("none", 2, "a"); });
        QTest::newRow("OpenVPN") << Generate([](ExportUiController &ui) { ui.generateOpenVpnConfig("none", "a"); });
        QTest::newRow("WireGuard") << Generate([](ExportUiController &ui) { ui.generateWireGuardConfig("none", "a"); });
        QTest::newRow("CorvelWG") << Generate([](ExportUiController &ui) { ui.generateCwgConfig("none", 3, "a"); });
        QTest::newRow("Xray") << Generate([](ExportUiController &ui) { ui.generateXrayConfig("none", "a"); });
    }
    void failedGenerationHoldsNothing()
    {
        QFETCH(std::function<void(ExportUiController &)>, generate);
        m_ui->setConfigFromString("held before", QString());
        QSignalSpy changed(m_ui.get(), &ExportUiController::exportConfigChanged);
        QSignalSpy errors(m_ui.get(), qOverload<ErrorCode>(&ExportUiController::exportErrorOccurred));
        generate(*m_ui);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).value<ErrorCode>() != ErrorCode::NoError);
        QVERIFY(holdsNothing());

        const QString file = m_tmp.filePath("kept.txt");
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("the user's file") > 0);
        kept.close();
        m_ui->exportConfig(file);
        QCOMPARE(errors.count(), 2);
        QCOMPARE(readTestFile(file), QByteArray("the user's file"));
    }

    void qrSeriesOfTwoThousandBytes()
    {
        const QString text = keyLikeText(2000);
        m_ui->generateQrFromString(text);
        QCOMPARE(m_ui->getConfig(), text);
        QCOMPARE(m_ui->property("qrCodesCount").toInt(), 3);
        QString error;
        QCOMPARE(test::scanQrSeries(m_ui->getQrCodes(), &error), text.toUtf8());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void rawQrImage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << keyLikeText(300) << true;
        QTest::newRow("over capacity") << keyLikeText(5000) << false;
    }
    void rawQrImage()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        m_ui->generateQrFromStringRaw(text);
        QCOMPARE(m_ui->property("qrCodesCount").toInt(), 1);
        QCOMPARE(m_ui->getQrCodes().constFirst().isEmpty(), !fits);
        if (fits) {
            QString error;
            QCOMPARE(test::decodeQrDataUri(m_ui->getQrCodes().constFirst(), &error), text);
        }
    }

    void setConfigFromStringSavesTheTextGiven()
    {
        const QString file = m_tmp.filePath("config.txt");
        m_ui->setConfigFromString("first", QString());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(m_ui->getConfig(), QString("first"));
        QSignalSpy changed(m_ui.get(), &ExportUiController::exportConfigChanged);
        m_ui->setConfigFromString("second", file);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(readTestFile(file), QByteArray("second"));
    }

    void revocationOutcome_data()
    {
        QTest::addColumn<int>("result");
        QTest::newRow("revoked") << int(ErrorCode::NoError);
        QTest::newRow("failed") << int(ErrorCode::SshInternalError);
    }
    void revocationOutcome()
    {
        QFETCH(int, result);
        QSignalSpy finished(m_ui.get(), &ExportUiController::revokeConfigFinished);
        QSignalSpy errors(m_ui.get(), qOverload<ErrorCode>(&ExportUiController::exportErrorOccurred));
        emit m_export->revokeFinished(ErrorCode(result));
        QCOMPARE(finished.count(), result == 0 ? 1 : 0);
        QCOMPARE(errors.count(), result == 0 ? 0 : 1);
        if (result != 0)
            QCOMPARE(int(errors.at(0).at(0).value<ErrorCode>()), result);
    }

    // The page's client-management requests reach the export controller
    // unchanged, with the container of the index.
    void clientManagementRequests()
    {
        QSignalSpy updates(m_export.get(), &ExportController::updateClientsRequested);
        QSignalSpy revokes(m_export.get(), &ExportController::revokeClientRequested);
        QSignalSpy renames(m_export.get(), &ExportController::renameClientRequested);
        m_ui->updateClientManagementModel("server", 2);
        m_ui->revokeConfig(4, "server", 2);
        m_ui->renameClient(5, "laptop", "server", 2);
        QCOMPARE(updates.count(), 1);
        QCOMPARE(updates.at(0).at(0).toString(), QString("server"));
        QCOMPARE(revokes.count(), 1);
        QCOMPARE(revokes.at(0).at(1).toInt(), 4);
        QCOMPARE(renames.count(), 1);
        QCOMPARE(renames.at(0).at(2).toString(), QString("laptop"));
    }
};

QTEST_MAIN(TestExportUiController)
#include "tst_exportuicontroller.moc"
