#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "common/core/errorcode.h"
#include "common/model/containerconfig.h"

namespace corvel {

// Takes the settings of an Xray server configuration (the container's
// server.json) into the Xray alternative of `config`. Several Xray spellings
// of one setting are accepted and the client's own spellings of enumerated
// values are restored. InternalError, and `config` untouched, when the text
// is not a server configuration this client can read.
ErrorCode applyXrayServerJson(const QByteArray &json, ContainerConfig &config);

namespace xrayreadback {

// The rules the read-back applies, for tests.
QString fingerprint(const QString &text);
QString placement(const QString &text);
QString dataPlacement(const QString &text);
// A range read into its bounds; false (bounds untouched) when the value
// says nothing.
bool range(const QJsonValue &value, QString &lower, QString &upper);

} // namespace xrayreadback

} // namespace corvel
