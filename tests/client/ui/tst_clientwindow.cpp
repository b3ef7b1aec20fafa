#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include "support/clientprocess.h"
#include "tests/support/fixtureunavailable.h"

namespace {

// Xvfb on a display it picks itself, local connections only, white desktop.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGTERM);
            if (!m_server.waitForFinished(ClientHome::kWaitMs))
                m_server.kill();
        }
    }

    bool start()
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("Xvfb"), { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x900x24",
                                                 "-wr", "-noreset" });
        if (!m_server.waitForStarted(ClientHome::kWaitMs))
            return false;
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        QByteArray output;
        while (!deadline.hasExpired() && !output.contains('\n') && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            output += m_server.readAllStandardOutput();
        }
        bool ok = false;
        const int number = output.trimmed().toInt(&ok);
        if (!ok)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }

    QString display() const { return m_display; }

    // Runs an X client program against the display; its standard output.
    QByteArray run(const QString &program, const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(program, arguments);
        if (!tool.waitForFinished(ClientHome::kWaitMs) || tool.exitCode() != 0)
            return {};
        return tool.readAllStandardOutput();
    }

private:
    QProcess m_server;
    QString m_display;
};

const QRgb kDesktop = qRgb(255, 255, 255);
const QRgb kWindowColour = qRgb(0x0e, 0x0e, 0x11);

} // namespace

class TestClientWindow : public QObject
{
    Q_OBJECT

private slots:
    // The real window on a real X server: its corners are cut, so the
    // desktop shows at the corner and the window 24 pixels in.
    void roundedWindowOnTheDesktop()
    {
        VirtualDisplay display;
        if (!display.start())
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));

        ClientHome home;
        ClientRun client(home);
        QProcessEnvironment env = home.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        client.setEnvironment(env);
        client.start({});
        QVERIFY2(client.waitForObserved(QStringLiteral("The main window is shown")),
                 qPrintable(client.standardError()));

        const QString screenshot = QDir::current().filePath(QStringLiteral("client-window.png"));
        QPoint origin(-1, -1);
        QImage image;
        QDeadlineTimer deadline(ClientHome::kWaitMs);
        bool shaped = false;
        while (!shaped && !deadline.hasExpired()) {
            const QString tree = QString::fromUtf8(display.run(QStringLiteral("xwininfo"), { "-root", "-tree" }));
            static const QRegularExpression window(
                QStringLiteral("\"Kestrel Yard[^\\n]*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
            const QRegularExpressionMatch match = window.match(tree);
            if (match.hasMatch() && match.captured(1).toInt() > 48) {
                origin = QPoint(match.captured(3).toInt(), match.captured(4).toInt());
                display.run(QStringLiteral("import"), { "-window", "root", screenshot });
                image = QImage(screenshot);
                shaped = !image.isNull() && image.pixel(origin) == kDesktop
                    && image.pixel(origin + QPoint(24, 24)) == kWindowColour;
            }
            if (!shaped)
                QTest::qWait(50);
        }
        QVERIFY2(!image.isNull(), "no screenshot of the display");
        QVERIFY2(shaped, qPrintable(QStringLiteral("window at %1,%2; see %3")
                                        .arg(origin.x()).arg(origin.y()).arg(screenshot)));
        QCOMPARE(client.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestClientWindow)
#include "tst_clientwindow.moc"
