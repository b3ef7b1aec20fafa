#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// The structure of a text for the import diagnostics: parse results,
// booleans and counts only, never any part of the text itself.
QJsonObject describeInputShape(const QString &text);

// The shape written for a text too large to be looked at.
QJsonObject describeOversizedInputShape();

} // namespace corvel
