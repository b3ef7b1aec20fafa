#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#include "client/servers/controllers/installcontroller.h"
#include "common/core/containers.h"
#include "common/model/containerconfig.h"
#include "serverlab.h"

// What the container set-up's lab tests share: the kinds' settings, the
// steps as the server sees them, and a fixture that runs the set-up for
// real in the server lab.
namespace containersetuplab {

// The site name Tor writes in the lab's containers.
extern const QString kOnion;
// What the build answers where a test stops after the steps it looks at.
extern const QByteArray kPullLimit;

QString nameOf(corvel::DockerContainer container);
bool isSshError(corvel::ErrorCode error);
// The kind's defaults as a first installation makes them, with `fields`
// put over its protocol part.
corvel::ContainerConfig configOf(corvel::DockerContainer container, const QJsonObject &fields = {});
// The settings each kind needs from the user before it can be installed.
QJsonObject userSettings(corvel::DockerContainer container);

// One step of the set-up, told by a text of the command it sends.
struct Step
{
    QString name;
    QString marker;
};
QList<Step> stepsOf(corvel::DockerContainer container);
// Where each step's first command stands in `commands`; -1 when absent.
QMap<QString, int> stepPositions(corvel::DockerContainer container, const QStringList &commands);

QByteArray readFile(const QString &path);
// Host copies of uploads ("/tmp/<16 letters>.tmp") still lying about.
QStringList hostUploadCopies();

} // namespace containersetuplab

// The base of the container set-up's lab tests: real sudo, fuser and lsof,
// the project's scripts against the lab's Docker and package managers,
// containers that run, and the lab's log of every SSH command. A test class
// calls startLab() from initTestCase(), startCase() from init() and
// endCase() from cleanup().
class ContainerSetupLabTest : public QObject
{
protected:
    void startLab();
    void startCase();
    void endCase();

    // The programs the kind's scripts call that the lab's containers lack
    // or that would wait for the world.
    void prepareContainer(corvel::DockerContainer container);
    corvel::ErrorCode setUp(corvel::DockerContainer container, corvel::ContainerConfig &config, bool isUpdate = false,
                            const QString &user = QString::fromLatin1(ServerLab::kAdmin));
    QStringList commandsSince(qsizetype before) const { return m_lab.sshCommands().mid(before); }
    // Holds the lab's dpkg front-end lock until the returned process ends.
    std::unique_ptr<QProcess> holdPackageLock();

    ServerLab m_lab;
    QString m_labError;
    QByteArray m_dhParameters;
    std::unique_ptr<corvel::InstallController> m_controller;
};
