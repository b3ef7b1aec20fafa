/*
 * Gathers the fixed facts about container kinds behind static functions, so callers need no
 * object. An id read from JSON becomes a DockerContainer first, and that value is the key to the
 * other lookups. The integer overloads cast and forward to the typed ones, so both give the same
 * answers.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/core/containers.h"

namespace corvel {

// Pure lookups over the container kinds; also a QML singleton. The four
// invokable functions take and return integers for QML.
class ContainerProps : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static QList<DockerContainer> allContainers();
    static int containerCount();

    // The container's id in JSON and its Docker name on a server.
    static QString containerToString(DockerContainer container);
    // Gives None for an id it does not know.
    Q_INVOKABLE static DockerContainer containerFromString(const QString &id);
    static QString containerTypeToString(DockerContainer container);
    static QString containerTypeToProtocolString(DockerContainer container);

    static QMap<DockerContainer, QString> containerHumanNames();
    // A kind may have no entry in this map or the next.
    static QMap<DockerContainer, QString> containerDescriptions();
    static QMap<DockerContainer, QString> containerDetailedDescriptions();

    static Proto defaultProtocol(DockerContainer container);
    static ServiceType containerService(DockerContainer container);

    static bool isUnsupportedContainer(DockerContainer container);
    static bool isCwgContainer(DockerContainer container);
    static bool isEasySetupContainer(DockerContainer container);
    static QString easySetupHeader(DockerContainer container);
    static QString easySetupDescription(DockerContainer container);
    static int easySetupOrder(DockerContainer container);
    // 0 for a kind without a place.
    static int installPageOrder(DockerContainer container);
    static bool isShareable(DockerContainer container);
    static QStringList fixedPortsForContainer(DockerContainer container);

    // The QML forms.
    Q_INVOKABLE static QString containerTypeToString(int container) { return containerTypeToString(DockerContainer(container)); }
    // The cast is unchecked: 99 gives Proto::Unknown, returned as 0.
    Q_INVOKABLE static int defaultProtocol(int container) { return int(defaultProtocol(DockerContainer(container))); }
    // A number outside the enum gives false.
    Q_INVOKABLE static bool isUnsupportedContainer(int container) { return isUnsupportedContainer(DockerContainer(container)); }
};

} // namespace corvel
