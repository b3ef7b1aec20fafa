#include <QTest>
#include <QTimer>

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "client/ui/controllers/systemcontroller.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sourcepath.h"

using namespace corvel;

namespace {

// Xvfb on a display it picks itself, local connections only; started before
// the application so that the test's own window opens on it.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    bool start()
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return false;
        const std::string fd = std::to_string(pipeEnds[1]);
        const char *argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
                               "-noreset", nullptr };
        const int readEnd = pipeEnds[0];
        m_pid = ky::test::spawn("Xvfb", const_cast<char **>(argv), [readEnd] { ::close(readEnd); });
        ::close(pipeEnds[1]);
        if (m_pid < 0) {
            ::close(pipeEnds[0]);
            return false;
        }
        std::string number;
        char c = 0;
        while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeEnds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }

    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

bool g_displayRunning = false;

} // namespace

// The system controller asks the window's real file dialog for a file, on a
// real X server: it waits for the dialog in a nested event loop, and the test
// accepts or rejects the dialog from a timer while it waits.
class TestFileDialogBridge : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    SystemController m_controller;
    QTemporaryDir m_dir;

    QObject *dialog() const { return m_controller.qmlRoot()->findChild<QObject *>("mainFileDialog"); }

private slots:
    void initTestCase()
    {
        if (!g_displayRunning)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("Xvfb cannot start"));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->rootContext()->setContextProperty("SystemController", &m_controller);
        m_engine->load(QUrl::fromLocalFile(sourceFilePath("tests/client/ui/controllers/filedialogwindow.qml")));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_controller.setQmlRoot(m_engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(m_engine->rootObjects().first())));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void dialogAnswers_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("saveMode");
        QTest::newRow("open, accepted") << true << false;
        QTest::newRow("save, accepted") << true << true;
        QTest::newRow("open, rejected") << false << false;
        QTest::newRow("save, rejected") << false << true;
    }

    void dialogAnswers()
    {
        QFETCH(bool, accept);
        QFETCH(bool, saveMode);

        const QString chosen = m_dir.filePath(saveMode ? "export.conf" : "import.conf");
        if (!saveMode)
            QVERIFY(QFile(chosen).open(QIODevice::WriteOnly));

        // Timers keep running while the caller waits for the dialog: the
        // dialog is answered only after several ticks of this one.
        int ticks = 0;
        bool wasVisible = false;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (++ticks < 5)
                return;
            ticker.stop();
            QObject *fileDialog = dialog();
            wasVisible = fileDialog->property("visible").toBool();
            QMetaObject::invokeMethod(fileDialog, accept ? "accept" : "reject");
        });
        ticker.start();

        // The user takes the file the dialog shows selected.
        const QString answer = m_controller.getFileName("Choose", "Configurations (*.conf)",
                                                        QUrl::fromLocalFile(chosen).toString(), saveMode,
                                                        saveMode ? "conf" : QString());
        QVERIFY(ticks >= 5);
        QVERIFY(wasVisible);
        QCOMPARE(answer, accept ? chosen : QString());

        QObject *fileDialog = dialog();
        QCOMPARE(fileDialog->property("acceptLabel").toString(), QStringLiteral("Choose"));
        QCOMPARE(fileDialog->property("nameFilters").toStringList(), QStringList{ "Configurations (*.conf)" });
        QCOMPARE(fileDialog->property("isSaveMode").toBool(), saveMode);
        QCOMPARE(fileDialog->property("defaultSuffix").toString(), saveMode ? QStringLiteral("conf") : QString());
    }

    // A proposed file name reaches the dialog as a URL.
    void selectedFileIsProposed()
    {
        const QString proposed = m_dir.filePath("proposed.conf");
        QTimer::singleShot(0, this, [this, proposed] {
            QCOMPARE(dialog()->property("selectedFile").toUrl(), QUrl(proposed));
            QMetaObject::invokeMethod(dialog(), "reject");
        });
        QCOMPARE(m_controller.getFileName("Save", "*.conf", proposed, true), QString());
    }

    void withoutADialogObjectAnswersAtOnce()
    {
        SystemController bare;
        QCOMPARE(bare.getFileName("Open", "*.conf"), QString());
        QObject rootWithoutDialog;
        bare.setQmlRoot(&rootWithoutDialog);
        QCOMPARE(bare.getFileName("Open", "*.conf", QString(), false, QString()), QString());
    }
};

int main(int argc, char *argv[])
{
    VirtualDisplay display;
    g_displayRunning = display.start();
    if (g_displayRunning) {
        qputenv("DISPLAY", QByteArray::fromStdString(display.display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        TestFileDialogBridge test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_filedialogbridge.moc"
