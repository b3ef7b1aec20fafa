/*
 * Manages a desktop file in the user's autostart folder that starts the client at sign-in. The
 * constructor fixes the path once, and exists, write and remove all work on it, so entries made
 * with the same application name share one file. write builds the text from the name and the
 * quoted command.
 */
#include "platform/autostart/autostartentry.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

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
    // Both values go into one arg call, so a "%2" inside the application name stays literal
    // instead of being replaced by the command.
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
    // For example "a/b" becomes "a_b.desktop", while an empty name or ".." becomes
    // "client.desktop".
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

// Qt needs the QCoreApplication object to exist before it can tell the executable's path.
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

Status AutostartEntry::write() const
{
    // The error_code overload reports failure without throwing, and folders that already exist are
    // no error.
    std::error_code made;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(m_filePath).absolutePath()).toStdString(), made);
    if (made)
        return Failure::system("mkdir", made.value());
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an earlier entry intact.
    QSaveFile file(m_filePath);
    const QByteArray text = desktopEntry(m_applicationName, command()).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Failure::refused("write " + QFile::encodeName(m_filePath).toStdString(), file.errorString().toStdString());
    return {};
}

Status AutostartEntry::remove() const
{
    // ENOENT counts as success, which makes a repeated removal harmless.
    if (::unlink(QFile::encodeName(m_filePath).constData()) != 0 && errno != ENOENT)
        return Failure::system("unlink", errno);
    return {};
}

} // namespace corvel::platform
