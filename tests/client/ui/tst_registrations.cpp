/*
 * Runs the Qt Quick tests from the source tree with the window's types registered first, through a
 * setup object whose slot Qt Quick Test calls once the application exists.
 */
#include <QObject>
#include <QtQuickTest>

#include <memory>

#include "client/ui/windowcontext.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "tests/support/sourcepath.h"

// Registers the window's types as the client does before its QML runs.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        corvel::registerWindowTypes(&containerProps, &protocolProps);
    }

private:
    // Registered by address, so they must outlive the QML run; main keeps them alive.
    corvel::ContainerProps containerProps;
    corvel::ProtocolProps protocolProps;
};

int main(int argc, char **argv)
{
    Setup setup;
    const QByteArray sources = sourceFilePath(QStringLiteral("tests/client/ui/qml")).toUtf8();
    return quick_test_main_with_setup(argc, argv, "registrations", sources.constData(), &setup);
}

#include "tst_registrations.moc"
