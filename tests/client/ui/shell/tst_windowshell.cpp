#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "scriptstallmeter.h"
#include "shellmocks.h"
#include "tests/support/sourcepath.h"

// The window shell as the client loads it, over recording stand-ins of the
// controllers (ShellMocks.qml), published under the names the window uses.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable() { corvel::registerWindowTypes(&m_containerProps, &m_protocolProps); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QString error;
        m_mocks = publishShellMocks(engine, {}, &error);
        if (!m_mocks)
            qFatal("%s", qPrintable(error));
        // Screenshots for review go under screenshots/ in the build folder.
        const QString folder =
            QDir(qEnvironmentVariable("KY_BUILD_DIR", QDir::currentPath())).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        engine->rootContext()->setContextProperty(QStringLiteral("ScreenshotFolder"), folder);
        // How long the window's thread goes unserved, for the benchmark.
        engine->rootContext()->setContextProperty(QStringLiteral("StallMeter"), &m_stallMeter);
    }

private:
    corvel::ContainerProps m_containerProps;
    corvel::ProtocolProps m_protocolProps;
    std::unique_ptr<QObject> m_mocks;
    ScriptStallMeter m_stallMeter;
};

// The window's tests, or one benchmark file built from this same program.
#ifndef KY_SHELL_QML_TESTS
#define KY_SHELL_QML_TESTS "tests/client/ui/shell/qml"
#endif

int main(int argc, char **argv)
{
    Setup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral(KY_SHELL_QML_TESTS)).toUtf8();
    return quick_test_main_with_setup(argc, argv, "windowshell", sources.constData(), &setup);
}

#include "tst_windowshell.moc"
