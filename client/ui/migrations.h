#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace corvel {

// Moves stored data forward from earlier versions of the client; nothing
// needs moving yet. It knows the version it migrates to.
class Migrations : public QObject
{
    Q_OBJECT
public:
    explicit Migrations(const QString &version, QObject *parent = nullptr);

    void doMigrations();

    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    int patchVersion() const { return m_patch; }
    std::optional<int> buildNumber() const { return m_build; }

private:
    int m_major = 0;
    int m_minor = 0;
    int m_patch = 0;
    std::optional<int> m_build;
};

} // namespace corvel
