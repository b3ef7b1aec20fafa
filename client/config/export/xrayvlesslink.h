#pragma once

#include <QJsonObject>
#include <QString>

#include "common/core/errorcode.h"

namespace corvel {

// The VLESS share link, named "Kestrel Yard", of the first outbound of an
// Xray client document. InternalError (and an empty link) when the document
// has no outbound, no "vnext" entry or no user.
QString vlessLinkOfXrayClientConfig(const QJsonObject &document, ErrorCode *errorCode);

} // namespace corvel
