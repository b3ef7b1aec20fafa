#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include "service/processes/ownedtaptoolrunner.h"

// The owned adapter tool's stand-in, copied under the tool's file name into a
// private program folder of the test's own, pinned by its own digest and
// driven by a scenario file. Every run is logged.
class OwnedTapStandIn
{
public:
    OwnedTapStandIn();
    ~OwnedTapStandIn();

    // Empty when the copy is in place, else why not.
    QString error() const { return m_error; }
    QString folder() const;
    QString toolPath() const;

    // Scenarios by command ("query", "ensure", "remove-owned",
    // "remove-owned-lease", "*"): a name or {"scenario", "guid", ...}.
    void setScenarios(const QJsonObject &scenarios);
    void setScenario(const QString &scenario) { setScenarios({ { "*", scenario } }); }

    // The arguments of every run so far, one entry each.
    QStringList runs() const;
    // Processes of this copy that run now.
    int runningCount() const;
    QString gateFolder() const;
    void openGate();

    corvel::OwnedTapToolRunner::Settings settings(const corvel::OwnedTapWaits &waits = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_error;
    QByteArray m_digest;
};
