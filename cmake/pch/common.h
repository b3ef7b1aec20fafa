// Headers nearly every library of the project includes, compiled once per
// build and shared by every library (see KyBuildSpeed.cmake). Only Qt Core
// headers whose content does not depend on which other Qt modules a target
// links, so one compiled form fits every target.
#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
