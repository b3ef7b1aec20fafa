#pragma once

#include <QString>
#include <QVariant>

namespace corvel::platform {

// The machine-wide registry (HKEY_LOCAL_MACHINE) that the service keeps its
// few values in: one settings file per key under the machine folder, which
// the build fixes (the test build lets KY_MACHINE_SETTINGS_DIR override it).
// What is written can be changed by the writing user only.
class MachineSettings
{
public:
    static QString folder();

    // `registryPath` like "HKEY_LOCAL_MACHINE\Software\Maker\Product".
    explicit MachineSettings(const QString &registryPath);

    // False for a path outside the machine hive or one that cannot be a file.
    bool isValid() const { return !m_file.isEmpty(); }
    QString filePath() const { return m_file; }

    // Read from the file at every call; `fallback` when the value or the file is missing.
    QVariant value(const QString &name, const QVariant &fallback = {}) const;
    // True once the value is on disk.
    bool setValue(const QString &name, const QVariant &value);

private:
    QString m_file;
};

} // namespace corvel::platform
