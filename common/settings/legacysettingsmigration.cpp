/*
 * Fills an unused settings store from a legacy one: both are synced and checked, the keys are
 * copied, and the result is synced and compared with the source. Each early return names the
 * reason nothing was, or could be, completed.
 */
#include "common/settings/legacysettingsmigration.h"

#include <QSettings>

namespace corvel {

namespace {
const QString kEncryptedFlagKey = QStringLiteral("Conf/encrypted");
}

LegacyMigrationResult migrateLegacySettings(QSettings &target, QSettings &legacy)
{
    target.sync();
    legacy.sync();
    if (target.status() != QSettings::NoError || legacy.status() != QSettings::NoError)
        return LegacyMigrationResult::Failed;

    const QStringList legacyKeys = legacy.allKeys();
    if (legacyKeys.isEmpty())
        return LegacyMigrationResult::NothingToMigrate;

    // The encrypted flag alone does not make a target count as used; one other key does, and then
    // nothing is written.
    const QStringList targetKeys = target.allKeys();
    for (const QString &key : targetKeys) {
        if (key != kEncryptedFlagKey)
            return LegacyMigrationResult::TargetInUse;
    }

    // Without the legacy flag the copied values may be plain, so the
    // conversion to the encrypted form has to run again.
    if (!legacy.contains(kEncryptedFlagKey))
        target.remove(kEncryptedFlagKey);

    for (const QString &key : legacyKeys)
        target.setValue(key, legacy.value(key));
    target.sync();
    if (target.status() != QSettings::NoError)
        return LegacyMigrationResult::Failed;

    // A clean sync status alone is not enough for Migrated: each copied value must also compare
    // equal.
    for (const QString &key : legacyKeys) {
        if (target.value(key) != legacy.value(key))
            return LegacyMigrationResult::Failed;
    }
    return LegacyMigrationResult::Migrated;
}

} // namespace corvel
