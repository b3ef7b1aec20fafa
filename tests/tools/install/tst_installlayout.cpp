#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "client/base/clientidentity.h"
#include "tests/support/buildpath.h"
#include "tests/support/process/testprocess.h"

// The product as "cmake --install" lays it out, under a root of the test's
// own: every program side by side in the program folder, the owned adapter
// tool byte for byte as built (its digest is pinned in the service), the
// systemd unit and desktop entry naming the program folder, the entry and its
// icon where the desktop reads them, and programs that start from there.

namespace {

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestInstallLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        ky::test::TestProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), m_root.path());
        install.setProcessEnvironment(environment);
        install.start(QStringLiteral(KY_CMAKE_COMMAND),
                      { QStringLiteral("--install"), ky::test::buildPath("KY_BUILD_TREE"), QStringLiteral("--component"),
                        QStringLiteral("product") });
        QVERIFY(install.waitForFinished(300000));
        const QByteArray output = install.readAll();
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, output.constData());
        m_folder = m_root.path() + QStringLiteral(KY_PROGRAM_FOLDER);
    }

    void programsSideBySide_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("executable");
        for (const char *program : { "KestrelYard", "KestrelYard-service", "ky-owned-tap", "tun2socks", "openvpn",
                                     "checkout-probe", "session-launcher" })
            QTest::newRow(program) << QString::fromLatin1(program) << true;
        QTest::newRow("proxy core") << "libKYCore.so" << false;
        QTest::newRow("routing rules") << "ky-routing-rules.json" << false;
        QTest::newRow("unit") << "share/KestrelYard-service.service" << false;
    }
    void programsSideBySide()
    {
        QFETCH(QString, file);
        QFETCH(bool, executable);
        const QFileInfo info(m_folder + QLatin1Char('/') + file);
        QVERIFY2(info.isFile(), qPrintable(info.filePath()));
        QCOMPARE(info.isExecutable(), executable);
    }

    // The service runs the tool only when its bytes are the ones pinned.
    void ownedAdapterToolIsAsBuilt()
    {
        QCOMPARE(sha256(m_folder + QStringLiteral("/ky-owned-tap")), sha256(ky::test::buildPath("KY_BUILT_OWNED_TAP")));
    }

    // Without trust anchors given to the build, no trust file is shipped
    // (self-update then refuses); a given one is shipped, keys never.
    void updateTrustFile()
    {
        const QString trust = m_folder + QStringLiteral("/update-signing-trust.pem");
        if (QStringLiteral(KY_TRUST_ANCHORS).isEmpty()) {
            QVERIFY(!QFileInfo::exists(trust));
            return;
        }
        QVERIFY(QFileInfo::exists(trust));
        QVERIFY(!readText(trust).contains(QStringLiteral("PRIVATE KEY")));
    }

    void filesNameTheProgramFolder()
    {
        const QString unit = readText(m_folder + QStringLiteral("/share/KestrelYard-service.service"));
        QVERIFY(unit.split('\n').contains(QStringLiteral("ExecStart=\"" KY_PROGRAM_FOLDER "/KestrelYard-service\"")));
    }

    // The desktop entry lies where desktops read entries, under the name the
    // client gives its windows, and names an icon the icon theme finds; the
    // program folder holds neither.
    void desktopEntryWhereDesktopsRead()
    {
        const QString dataFolder = m_root.path() + QStringLiteral(KY_DESKTOP_DATA_DIR);
        const QString entryPath = dataFolder + QStringLiteral("/applications/")
            + corvel::client_identity::desktopFileName + QStringLiteral(".desktop");
        const QStringList entry = readText(entryPath).split('\n');
        QVERIFY2(entry.contains(QStringLiteral("[Desktop Entry]")), qPrintable(entryPath));
        QVERIFY(entry.contains(QStringLiteral("Exec=" KY_PROGRAM_FOLDER "/KestrelYard")));
        QVERIFY(entry.contains(QStringLiteral("Icon=kestrelyard")));
        const QFileInfo icon(dataFolder + QStringLiteral("/icons/hicolor/scalable/apps/kestrelyard.svg"));
        QVERIFY2(icon.isFile(), qPrintable(icon.filePath()));
        QVERIFY(!icon.isExecutable());
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/share/kestrelyard.desktop")));
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/share/kestrelyard.svg")));
    }

    // The installed service finds its proxy-core library beside itself.
    void installedServiceLoads()
    {
        ky::test::TestProcess service;
        service.start(m_folder + QStringLiteral("/KestrelYard-service"), { QStringLiteral("--ky-runtime-check") });
        QVERIFY(service.waitForFinished(60000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
    }

    // Last: the uninstall script takes away what the install laid, the
    // desktop entry and its icon with the program folder.
    void uninstallRemovesWhatTheInstallLaid()
    {
        ky::test::TestProcess uninstall;
        uninstall.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), m_root.path());
        environment.insert(QStringLiteral("KY_INSTALL_PREFIX"), QStringLiteral(KY_PROGRAM_FOLDER));
        uninstall.setProcessEnvironment(environment);
        uninstall.start(ky::test::buildPath("KY_UNINSTALL_SCRIPT"), {});
        QVERIFY(uninstall.waitForFinished(60000));
        const QByteArray output = uninstall.readAll();
        QVERIFY2(uninstall.exitStatus() == QProcess::NormalExit && uninstall.exitCode() == 0, output.constData());

        const QString dataFolder = m_root.path() + QStringLiteral(KY_DESKTOP_DATA_DIR);
        QVERIFY(!QFileInfo::exists(m_folder));
        QVERIFY(!QFileInfo::exists(dataFolder + QStringLiteral("/applications/")
                                   + corvel::client_identity::desktopFileName + QStringLiteral(".desktop")));
        QVERIFY(!QFileInfo::exists(dataFolder + QStringLiteral("/icons/hicolor/scalable/apps/kestrelyard.svg")));
    }

private:
    QTemporaryDir m_root;
    QString m_folder;
};

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
