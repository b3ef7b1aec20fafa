#include "fuzzsupport.h"

#include <QCoreApplication>

namespace kyfuzz {

namespace {

// Parsers log what they refuse; millions of inputs would only fill the
// output and slow the run.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void ensureQtApp()
{
    if (QCoreApplication::instance())
        return;
    qInstallMessageHandler(&dropMessage);
    // A data folder that cannot be created.
    qputenv("XDG_DATA_HOME", "/proc/ky-fuzz-writes-nothing");
    qputenv("XDG_CONFIG_HOME", "/proc/ky-fuzz-writes-nothing");
    static int argc = 1;
    static char name[] = "ky-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KestrelYardFuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("KestrelYardFuzz"));
}

} // namespace kyfuzz
