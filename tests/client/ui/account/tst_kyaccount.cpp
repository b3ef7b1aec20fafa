#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "tests/client/ui/account/support/backendstubs.h"
#include "tests/support/sourcepath.h"

// The account script's account flows against the two stubs: the setup
// starts them before any QML runs, so XMLHttpRequest sees the trusted test CA.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        const QString reason = m_stubs.start();
        if (!reason.isEmpty())
            qWarning("the backend stubs cannot start: %s", qPrintable(reason));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("BackendStubs"), &m_stubs);
    }

private:
    BackendStubs m_stubs;
};

int main(int argc, char **argv)
{
    Setup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/account/qml/tst_kyaccount.qml")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "kyaccount", sources.constData(), &setup);
}

#include "tst_kyaccount.moc"
