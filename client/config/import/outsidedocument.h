#pragma once

#include "common/vpnkey/payloadlimits.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace corvel {

// Parses a JSON text that came from outside. A text larger than the input
// limit, nesting deeper than the import allows, or whose indented form would
// pass the input limit is refused: the document is null then and `error`
// (when given) says DocumentTooLarge or DeepNesting.
QJsonDocument parseOutsideDocument(const QByteArray &text, QJsonParseError *error = nullptr,
                                   const PayloadLimits &limits = {});

// The object of such a text; empty when refused or not an object.
QJsonObject parseOutsideObject(const QByteArray &text, const PayloadLimits &limits = {});

// Whether a record handed to the import stays within the same bounds.
bool isWithinImportBounds(const QJsonObject &record, const PayloadLimits &limits = {});

// The limits for inflating outside bytes: the inflated text is an outside
// document too, so it may not grow past the input limit.
PayloadLimits decodedDocumentLimits(const PayloadLimits &limits);

} // namespace corvel
