#pragma once

#include <QObject>

class QSettings;

namespace corvel {

namespace legacy_migration_ns {
Q_NAMESPACE
enum LegacyMigrationResult {
    NothingToMigrate = 0,
    TargetInUse = 1,
    Migrated = 2, // copied and read back equal
    Failed = 3,
};
Q_ENUM_NS(LegacyMigrationResult)
} // namespace legacy_migration_ns
using LegacyMigrationResult = legacy_migration_ns::LegacyMigrationResult;

// Copies every value of the product's settings under its former organisation
// name into the current, still unused, store. Raw values are copied as they
// are; the legacy store is only read.
LegacyMigrationResult migrateLegacySettings(QSettings &target, QSettings &legacy);

} // namespace corvel
