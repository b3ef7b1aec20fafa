#pragma once

#include <QString>

#include "platform/faults/result.h"

namespace corvel::platform {

// The client's entry that starts it when the user signs in. On Windows that
// is a value named after the application under the user's Run key; here it is
// the user's XDG autostart entry "<config>/autostart/<application>.desktop",
// whose Exec line holds the same command. The entry counts as present
// whatever it holds.
class AutostartEntry
{
public:
    // The command that starts the executable at sign-in: its full path in the
    // platform's separators, quoted, followed by " --autostart".
    static QString commandFor(const QString &executablePath);

    // The entry of the running application.
    AutostartEntry();
    AutostartEntry(const QString &applicationName, const QString &executablePath);

    bool exists() const;
    // Writes the entry with the command of the executable; else the call
    // that failed with its errno, or Qt's words for the file.
    Status write() const;
    // Done once no entry is left.
    Status remove() const;

    QString filePath() const { return m_filePath; }
    QString command() const { return commandFor(m_executablePath); }

private:
    QString m_applicationName;
    QString m_executablePath;
    QString m_filePath;
};

} // namespace corvel::platform
