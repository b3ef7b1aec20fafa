#pragma once

#include <QString>
#include <QVariant>

#include "platform/faults/result.h"

namespace corvel::platform {

// A settings file of machine-wide values (name=value lines) that root keeps
// in the service's state folder, which the build fixes (the test build lets
// KY_MACHINE_SETTINGS_DIR override it). What is written can be read and
// changed by the writing user only.
class MachineSettings
{
public:
    static QString folder();

    explicit MachineSettings(const QString &filePath);

    QString filePath() const { return m_file; }

    // Read from the file at every call; `fallback` when the value or the file
    // is missing or the file cannot be read.
    QVariant value(const QString &name, const QVariant &fallback = {}) const;
    // Done once the value is on disk.
    Status setValue(const QString &name, const QVariant &value);

    // Takes over the values of the file an earlier version kept elsewhere:
    // the ones this file lacks are written here, then the earlier file goes,
    // and with it every folder from its own up to `earlierTop` that it leaves
    // empty. Nothing to do without an earlier file; one that cannot be read,
    // or a write that fails, leaves both files as they were.
    Status moveFrom(const QString &earlierFile, const QString &earlierTop);

private:
    Status write(const QVariantMap &values);

    QString m_file;
};

} // namespace corvel::platform
