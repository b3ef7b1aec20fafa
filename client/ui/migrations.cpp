/*
 * Splits a dotted version into the numbers its getters return; doMigrations does nothing.
 */
#include "client/ui/migrations.h"

#include <QStringList>

namespace corvel {

Migrations::Migrations(const QString &version, QObject *parent) : QObject(parent)
{
    const QStringList parts = version.split(u'.');
    if (parts.size() > 2) {
        m_major = parts.at(0).toInt();
        m_minor = parts.at(1).toInt();
        m_patch = parts.at(2).toInt();
    }
    if (parts.size() == 4)
        m_build = parts.at(3).toInt();
}

void Migrations::doMigrations()
{
}

} // namespace corvel
