#include "platform/autostart/autostartentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvel::platform {

namespace {

// A desktop entry's Exec value escapes backslashes; the quoted path keeps
// its spaces.
QString desktopEntry(const QString &applicationName, const QString &command)
{
    QString exec = command;
    exec.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(applicationName, exec);
}

// The application name becomes a file name: nothing that leaves the folder.
QString entryFileName(const QString &applicationName)
{
    QString name = applicationName;
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("client");
    return name + QStringLiteral(".desktop");
}

} // namespace

QString AutostartEntry::commandFor(const QString &executablePath)
{
    return QStringLiteral("\"%1\" --autostart").arg(QDir::toNativeSeparators(executablePath));
}

AutostartEntry::AutostartEntry()
    : AutostartEntry(QCoreApplication::applicationName(), QCoreApplication::applicationFilePath())
{
}

AutostartEntry::AutostartEntry(const QString &applicationName, const QString &executablePath)
    : m_applicationName(applicationName),
      m_executablePath(executablePath),
      m_filePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
                 + entryFileName(applicationName))
{
}

bool AutostartEntry::exists() const
{
    return QFile::exists(m_filePath);
}

bool AutostartEntry::write() const
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(desktopEntry(m_applicationName, command()).toUtf8());
    return file.commit();
}

bool AutostartEntry::remove() const
{
    return !exists() || QFile::remove(m_filePath);
}

} // namespace corvel::platform
