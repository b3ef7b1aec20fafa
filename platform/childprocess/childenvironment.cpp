/*
 * Builds the environment for child processes from this process's own, less two variables, as a Qt
 * object, a setting on a QProcess or plain strings.
 */
#include "platform/childprocess/childenvironment.h"

#include <QProcess>

namespace corvel {

QProcessEnvironment childProcessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *own : { "NOTIFY_SOCKET", "QT_NO_GLIB" })
        environment.remove(QString::fromLatin1(own));
    return environment;
}

void giveChildEnvironment(QProcess &process)
{
    process.setProcessEnvironment(childProcessEnvironment());
}

std::vector<std::string> childEnvironmentEntries()
{
    std::vector<std::string> entries;
    // Each entry goes into the locale's encoding, as an exec takes bytes.
    for (const QString &entry : childProcessEnvironment().toStringList())
        entries.push_back(entry.toLocal8Bit().toStdString());
    return entries;
}

} // namespace corvel
