// Stands in for the client beside the launcher in its tests: writes its
// arguments, working folder and user ids as one JSON object to the file
// KY_TEST_CLIENT_RECORD names, then ends.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QJsonObject record {
        { QStringLiteral("arguments"), arguments },
        { QStringLiteral("folder"), QDir::currentPath() },
        { QStringLiteral("uid"), int(::getuid()) },
        { QStringLiteral("euid"), int(::geteuid()) },
    };
    const QString path = qEnvironmentVariable("KY_TEST_CLIENT_RECORD");
    QFile partial(path + QStringLiteral(".part"));
    if (path.isEmpty() || !partial.open(QIODevice::WriteOnly))
        return 1;
    partial.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    partial.close();
    // Whole or not at all, for the test that waits for it.
    return partial.rename(path) ? 0 : 1;
}
